// libFuzzer target for the snippet macro filler (opt-in: configure with clang
// and -DPLINKORA_FUZZ=ON, then build fuzz_snippetmacros). The input is split
// at bytes of value 1: the first piece is a snippet's text, filled in as typed
// by the second; the pieces after them are snippets ("abbreviation=text") the
// nested "%snippet:" macros find by exact abbreviation; the last one is also
// the clipboard. The filled-in text must stay within the filler's bound.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fuzz/FuzzFolders.hpp"
#include "platform/Clock.hpp"
#include "platform/Device.hpp"
#include "platform/Utf8.hpp"
#include "snippets/SNPMacroFiller.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        fuzzfolders::setUp("snippetmacros");
        platform::Device::setLocaleIdentifier("en_US");
        platform::Device::setTimeZoneIdentifier("Europe/Berlin");
        platform::Clock::setShared(std::make_shared<platform::ManualClock>(1362484800.0));   // 5 March 2013
        return true;
    }();
    (void)ready;
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 1) pieces.emplace_back();
        else pieces.back().push_back(static_cast<char>(data[i]));
    }
    for (auto& piece : pieces) piece = platform::wellFormedUTF8(piece);
    std::map<std::string, SNPMacroFiller::Snippet> snippets;
    for (size_t i = 2; i < pieces.size(); ++i) {
        auto equals = pieces[i].find('=');
        if (equals == std::string::npos) continue;
        snippets[pieces[i].substr(0, equals)] = {nullptr, pieces[i].substr(equals + 1), static_cast<int>(i % 3)};
    }
    const std::string clipboard = pieces.back();
    SNPMacroFiller filler(
        [&](const std::string& typed) -> std::optional<SNPMacroFiller::Snippet> {
            auto it = snippets.find(typed);
            if (it == snippets.end()) return std::nullopt;
            SNPMacroFiller::Snippet s = it->second;
            s.identity = &it->second;
            return s;
        },
        [&]() -> std::optional<std::string> { return clipboard; });
    std::string text = pieces[0];
    const std::string typed = pieces.size() > 1 ? pieces[1] : "ab";
    long cursor = 0;
    SNPMacroFiller::Snippet outer{&pieces, text, 2};
    filler.formatPlainText(text, &cursor, outer, typed, 2);
    const long length = static_cast<long>(icu::UnicodeString::fromUTF8(text).length());
    const long given = static_cast<long>(icu::UnicodeString::fromUTF8(pieces[0]).length());
    // Upper-casing may lengthen a text (a sharp s becomes two letters), never threefold.
    if (length > 3 * std::max(given, SNPMacroFiller::kMaxLength) || !filler.linkChain().empty() ||
        (cursor != SNPMacroFiller::kNotFound && (cursor < 0 || cursor > length)))
        std::abort();
    return 0;
}
