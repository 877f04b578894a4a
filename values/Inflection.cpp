#include "values/Inflection.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <utility>

class Inflection::Impl {
public:
    struct Rule {
        std::unique_ptr<icu::RegexPattern> pattern;
        icu::UnicodeString replacement;
    };
    // Compiled on the first word that needs a regular expression: the
    // expression engine's own start-up is costly, and the usual words (the
    // table names) never need it.
    const std::vector<Rule>& rules() const;

private:
    mutable std::once_flag compiled_;
    mutable std::vector<Rule> rules_;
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

// For each rule above, in the same order, the texts one of which a word must
// end with (or, for a rule anchored at the start, begin with) for the rule
// to match at all; letters compared ignoring case. A word of printable
// ASCII that matches none of a rule's texts cannot match that rule. Where
// matching one of the texts is also enough and the rule only drops the
// word's last characters, `drop` says how many (else -1: the expression
// decides).
struct Necessary {
    bool atStart;
    int drop;
    std::vector<const char*> texts;
};
const Necessary kNecessary[] = {
    {false, 3, {"quizzes"}},
    {false, -1, {"matrices"}},
    {false, -1, {"vertices", "indices"}},
    {true, -1, {"oxen"}},
    {false, 2, {"aliases", "statuses"}},
    {false, -1, {"octopi", "viri"}},
    {false, -1, {"crises", "axes", "testes"}},
    {false, 1, {"shoes"}},
    {false, 2, {"oes"}},
    {false, 2, {"buses"}},
    {false, -1, {"mice", "lice", "|ice"}},
    {false, 2, {"xes", "ches", "sses", "shes"}},
    {false, -1, {"movies"}},
    {false, -1, {"series"}},
    {false, -1, {"ies"}},
    {false, -1, {"lves", "rves"}},
    {false, 1, {"tives"}},
    {false, 1, {"hives"}},
    {false, -1, {"ves"}},
    {false, -1, {"analyses"}},
    {false, -1, {"ses"}},
    {false, -1, {"ta", "ia"}},
    {false, -1, {"news"}},
    {false, 1, {"s"}},
};
static_assert(std::size(kNecessary) == std::size(kSingularRules));

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Printable ASCII only: no line break before which "$" could also match, and
// no letter with a case partner outside ASCII.
bool isPrintableASCII(const std::string& word) {
    return std::all_of(word.begin(), word.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

bool mayMatch(const Necessary& rule, const std::string& word) {
    for (const char* text : rule.texts) {
        const std::size_t n = std::strlen(text);
        if (n > word.size()) continue;
        const std::size_t from = rule.atStart ? 0 : word.size() - n;
        bool same = true;
        for (std::size_t i = 0; i < n && same; ++i) same = lowered(word[from + i]) == text[i];
        if (same) return true;
    }
    return false;
}

}  // namespace

const std::vector<Inflection::Impl::Rule>& Inflection::Impl::rules() const {
    std::call_once(compiled_, [this] {
        for (const auto& [pattern, replacement] : kSingularRules) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError parseError;
            std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
                icu::UnicodeString::fromUTF8(pattern), UREGEX_CASE_INSENSITIVE, parseError, status));
            if (U_FAILURE(status)) continue;
            rules_.push_back({std::move(compiled), icu::UnicodeString::fromUTF8(replacement)});
        }
    });
    return rules_;
}

Inflection::Inflection() : impl_(std::make_unique<Impl>()) {}

Inflection& Inflection::sharedInflection() {
    static Inflection* shared = new Inflection();
    return *shared;
}

std::string Inflection::singularize(const std::string& word) const {
    if (isPrintableASCII(word)) {
        // Most words match no rule, or first one that only drops a known
        // ending (the last, "s$", for most): no regular expression is needed.
        std::size_t first = 0;
        while (first < std::size(kNecessary) && !mayMatch(kNecessary[first], word)) ++first;
        if (first == std::size(kNecessary)) return word;
        if (const int drop = kNecessary[first].drop; drop >= 0) return word.substr(0, word.size() - drop);
    }
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(word);
    for (const auto& rule : impl_->rules()) {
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
