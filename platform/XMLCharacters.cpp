#include "platform/XMLCharacters.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/Utf8.hpp"

namespace platform::xmlchars {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

constexpr bool hasZeroByte(std::uint64_t w) { return ((w - kOnes) & ~w & kHighs) != 0; }

// Eight bytes at `at`, all ASCII from the space on, none of them `a` or `b`
// (0 for none): each is a character every document carries as it stands.
bool plainWord(std::string_view text, std::size_t at, char a, char b) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + at, sizeof w);
    if ((w & kHighs) != 0 || ((w - kOnes * 0x20) & ~w & kHighs) != 0) return false;
    if (a && hasZeroByte(w ^ (kOnes * static_cast<unsigned char>(a)))) return false;
    return !(b && hasZeroByte(w ^ (kOnes * static_cast<unsigned char>(b))));
}

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// One character of the text, or one run of bytes that makes none.
struct Unit {
    std::size_t length;
    bool carried;
    char32_t standIn;
};

Unit unitAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {1, carried(lead), standIn(lead)};
    const std::string_view rest = text.substr(at);
    if (const std::size_t n = wellFormedUTF8Length(rest)) {
        char32_t c = lead & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(rest[k]) & 0x3F);
        return {n, carried(c), standIn(c)};
    }
    // A lead byte whose continuation bytes follow and still make no
    // character (a surrogate's bytes, an overlong form, a number beyond
    // U+10FFFF) stands for one character; any other byte for itself.
    std::size_t n = lead >= 0xF8 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    const auto continuations = rest.substr(1, n - 1);
    if (n > rest.size() || !std::all_of(continuations.begin(), continuations.end(), isContinuation)) n = 1;
    return {n, false, 0xFFFD};
}

// A character reference at `at` ("&#65;", "&#x41;"): its length and the code
// point it names (numbers beyond U+10FFFF read as 0x110000). None when the
// bytes there are no reference.
struct Reference {
    std::size_t length = 0;
    char32_t code = 0;
};
std::optional<Reference> referenceAt(std::string_view text, std::size_t at) {
    std::size_t i = at + 2;
    const bool hex = i < text.size() && text[i] == 'x';
    if (hex) ++i;
    const std::size_t digitsFrom = i;
    std::uint32_t code = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        std::uint32_t digit;
        if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else break;
        code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + digit, 0x110000);
    }
    if (i == digitsFrom || i >= text.size() || text[i] != ';') return std::nullopt;
    return Reference{i + 1 - at, code};
}

// The text copied with stand-ins: nothing is allocated until the first one.
class Rewrite {
public:
    explicit Rewrite(std::string_view text) : text_(text) {}
    void replace(std::size_t at, std::size_t length, char32_t standIn) {
        if (!out_) {
            out_.emplace();
            out_->reserve(text_.size() + 16);
        }
        out_->append(text_.substr(copied_, at - copied_));
        appendUTF8(*out_, standIn);
        copied_ = at + length;
    }
    std::optional<std::string> result() {
        if (out_) out_->append(text_.substr(copied_));
        return std::move(out_);
    }

private:
    std::string_view text_;
    std::size_t copied_ = 0;
    std::optional<std::string> out_;
};

bool startsWith(std::string_view text, std::size_t at, std::string_view prefix) {
    return text.substr(at, prefix.size()) == prefix;
}

// Whether the document is in an encoding other than UTF-8: a UTF-16 (or
// UTF-32) byte-order mark or a NUL byte in its first two, or an XML
// declaration naming another.
bool otherEncoding(std::string_view document) {
    if (document.size() >= 2 && (startsWith(document, 0, "\xFE\xFF") || startsWith(document, 0, "\xFF\xFE") ||
                                 document[0] == '\0' || document[1] == '\0'))
        return true;
    std::size_t at = startsWith(document, 0, "\xEF\xBB\xBF") ? 3 : 0;
    if (!startsWith(document, at, "<?xml")) return false;
    const std::string_view declaration = document.substr(at, document.find("?>", at) - at);
    const std::size_t name = declaration.find("encoding");
    if (name == std::string_view::npos) return false;
    const std::size_t open = declaration.find_first_of("\"'", name);
    if (open == std::string_view::npos) return false;
    const std::size_t close = declaration.find(declaration[open], open + 1);
    std::string value(declaration.substr(open + 1, close == std::string_view::npos ? 0 : close - open - 1));
    for (char& c : value)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return value != "utf-8" && value != "utf8";
}

}  // namespace

std::string carriable(std::string_view text) {
    Rewrite rewrite(text);
    for (std::size_t i = 0; i < text.size();) {
        if (text.size() - i >= 8 && plainWord(text, i, 0, 0)) {
            i += 8;
            continue;
        }
        const Unit unit = unitAt(text, i);
        if (!unit.carried) rewrite.replace(i, unit.length, unit.standIn);
        i += unit.length;
    }
    std::optional<std::string> out = rewrite.result();
    return out ? std::move(*out) : std::string(text);
}

std::optional<std::string> readableDocument(std::string_view document) {
    if (otherEncoding(document)) return std::nullopt;
    Rewrite rewrite(document);
    // Where "&#" is text, and what ends it.
    std::string_view textUntil;
    for (std::size_t i = 0; i < document.size();) {
        const char c = document[i];
        if (textUntil.empty()) {
            if (document.size() - i >= 8 && plainWord(document, i, '<', '&')) {
                i += 8;
                continue;
            }
            if (c == '<') {
                textUntil = startsWith(document, i, "<![CDATA[") ? "]]>"
                            : startsWith(document, i, "<!--")    ? "-->"
                            : startsWith(document, i, "<?")      ? "?>"
                                                                 : "";
                ++i;
                continue;
            }
            if (c == '&' && startsWith(document, i, "&#")) {
                if (const auto reference = referenceAt(document, i)) {
                    if (!carried(reference->code)) rewrite.replace(i, reference->length, standIn(reference->code));
                    i += reference->length;
                    continue;
                }
            }
        } else if (c == textUntil.front() && startsWith(document, i, textUntil)) {
            i += textUntil.size();
            textUntil = {};
            continue;
        }
        const Unit unit = unitAt(document, i);
        if (!unit.carried) rewrite.replace(i, unit.length, unit.standIn);
        i += unit.length;
    }
    return rewrite.result();
}

}  // namespace platform::xmlchars
