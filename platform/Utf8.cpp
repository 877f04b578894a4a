#include "platform/Utf8.hpp"

namespace platform {

namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::size_t wellFormedUTF8Length(std::string_view bytes) {
    if (bytes.empty()) return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char lead = b(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (bytes.size() < length || b(1) < low || b(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!isContinuation(b(i))) return 0;
    return length;
}

std::string wellFormedUTF8(std::string_view bytes, bool* repaired) {
    std::string out;
    out.reserve(bytes.size());
    bool changed = false;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t length = wellFormedUTF8Length(bytes.substr(i));
        if (length > 0) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            appendUTF8(out, static_cast<unsigned char>(bytes[i]));
            changed = true;
            ++i;
        }
    }
    if (repaired) *repaired = changed;
    return out;
}

}  // namespace platform
