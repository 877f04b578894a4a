#pragma once
// Fills in the macros of a snippet's text before it replaces a typed
// abbreviation: dates and times (also shifted by an offset, "%@+1D"), date
// patterns ("%date:MMM%"), the clipboard, other snippets by abbreviation
// ("%snippet:name%"), a literal percent ("%%") and the cursor mark ("%|");
// the case of the result may follow the case of the abbreviation as typed.
//
// Snippet text comes from another application and is not trusted: nesting
// stops at kMaxNesting levels (and after kMaxNestedExpansions nested
// snippets in one fill-in), a filled-in text stops growing at kMaxLength
// UTF-16 units (the rest of its macros stay as written), and a date offset
// the calendar cannot take gives no shift.
//
// What the filler needs of the snippet store comes through two functions,
// so that it stands apart from the store: a look-up of the snippet that a
// typed text ends with, and the clipboard's text. Dates use ICU with the
// shared clock, the device's time zone and locale. Main thread only.

#include <unicode/smpdtfmt.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.hpp"

class SNPMacroFiller {
public:
    static constexpr int kMaxNesting = 8;
    static constexpr int kMaxNestedExpansions = 256;
    static constexpr long kMaxLength = 100000;
    static constexpr long kNotFound = -1;

    // A snippet as the filler sees it. `identity` tells two snippets apart
    // (the guard against a snippet that includes itself).
    struct Snippet {
        const void* identity = nullptr;
        std::string plainText;   // the replacement text with its macros
        int abbreviationMode = 0;
    };
    using Lookup = std::function<std::optional<Snippet>(const std::string& typed)>;
    using Clipboard = std::function<std::optional<std::string>()>;

    // Without a clipboard function the general pasteboard's text is used;
    // without a look-up no nested snippet is found.
    explicit SNPMacroFiller(Lookup lookup = nullptr, Clipboard clipboard = nullptr);

    // Fills in `snippet`'s text (given in `plainText`, replaced by the
    // result) for the abbreviation as typed; `cursorPosition` receives the
    // place of the first "%|" (UTF-16 units from the start) or kNotFound.
    // A snippet already being filled in gives the empty text.
    void formatPlainText(std::string& plainText, long* cursorPosition, const Snippet& snippet,
                         const std::string& abbreviation, int abbreviationMode);

    // Case conversion modes of the result.
    enum CaseConversion { CaseNone = 0, CaseUpperAll = 1, CaseUpperFirst = 2, CaseLowerFirst = 3 };
    // Fills in the macros of `text` in place, with `date` as now.
    void teReplace(std::string& text, platform::Date date, int caseConversionMode);
    // Replaces every `code` of `text` by `date` formatted with `pattern`.
    void replaceOldDateFormat(const std::string& code, const std::string& pattern, std::string& text,
                              platform::Date date);

    // The snippets being filled in, outermost first.
    const std::vector<const void*>& linkChain() const { return linkChain_; }
    void clearLinkChain() {
        linkChain_.clear();
        nestedExpansions_ = 0;
    }

private:
    // The date formatted with an ICU pattern; nullopt when ICU refuses the pattern.
    std::optional<icu::UnicodeString> formatDate(const icu::UnicodeString& pattern, platform::Date date);
    icu::UnicodeString format(const Snippet& snippet, const icu::UnicodeString& typed, long* cursorPosition);
    void fillIn(icu::UnicodeString& text, platform::Date date, int caseConversionMode);
    icu::UnicodeString nestedSnippet(const icu::UnicodeString& name);

    Lookup lookup_;
    Clipboard clipboard_;
    std::vector<const void*> linkChain_;
    int nestedExpansions_ = 0;
    // Date formatters by pattern, made once for the zone and locale they were made in.
    std::map<icu::UnicodeString, std::unique_ptr<icu::SimpleDateFormat>> formatters_;
    std::string formattersFor_;
};
