#include "values/Inflection.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <utility>

class Inflection::Impl {
public:
    struct Rule {
        std::unique_ptr<icu::RegexPattern> pattern;
        icu::UnicodeString replacement;
    };
    std::vector<Rule> rules;
};

namespace {

// The singular rules, in the order they are tried.
const std::pair<const char*, const char*> kSingularRules[] = {
    {"(quiz)zes$", "$1"},
    {"(matr)ices$", "$1ix"},
    {"(vert|ind)ices$", "$1ex"},
    {"^(ox)en", "$1"},
    {"(alias|status)es$", "$1"},
    {"(octop|vir)i$", "$1us"},
    {"(cris|ax|test)es$", "$1is"},
    {"(shoe)s$", "$1"},
    {"(o)es$", "$1"},
    {"(bus)es$", "$1"},
    {"([m|l])ice$", "$1ouse"},
    {"(x|ch|ss|sh)es$", "$1"},
    {"(m)ovies$", "$1ovie"},
    {"(s)eries$", "$1eries"},
    {"([^aeiouy]|qu)ies$", "$1y"},
    {"([lr])ves$", "$1f"},
    {"(tive)s$", "$1"},
    {"(hive)s$", "$1"},
    {"([^f])ves$", "$1fe"},
    {"(^analy)ses$", "$1sis"},
    {"((a)naly|(b)a|(d)iagno|(p)arenthe|(p)rogno|(s)ynop|(t)he)ses$", "$1sis"},
    {"([ti])a$", "$1um"},
    {"(n)ews$", "$1ews"},
    {"s$", ""},
};

}  // namespace

Inflection::Inflection() : impl_(std::make_unique<Impl>()) {
    for (const auto& [pattern, replacement] : kSingularRules) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8(pattern), UREGEX_CASE_INSENSITIVE, parseError, status));
        if (U_FAILURE(status)) continue;
        impl_->rules.push_back({std::move(compiled), icu::UnicodeString::fromUTF8(replacement)});
    }
}

Inflection& Inflection::sharedInflection() {
    static Inflection* shared = new Inflection();
    return *shared;
}

std::string Inflection::singularize(const std::string& word) const {
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(word);
    for (const auto& rule : impl_->rules) {
        UErrorCode status = U_ZERO_ERROR;
        // A compiled pattern is shared by all threads; each call has its own matcher.
        std::unique_ptr<icu::RegexMatcher> matcher(rule.pattern->matcher(input, status));
        if (U_FAILURE(status) || !matcher->find(status)) continue;
        matcher->reset();
        icu::UnicodeString result = matcher->replaceAll(rule.replacement, status);
        if (U_FAILURE(status)) return word;
        std::string out;
        result.toUTF8String(out);
        return out;
    }
    return word;
}
