// Seeded randomized checks of the snippet store: random settings (forms with
// values of random types, texts with trailing controls) are shared as
// property-list text and loaded, the groups are changed at random, and
// every look-up is compared with a plain reading of the rules: per group the
// last snippet with a matching abbreviation, case-insensitive entries
// before case-sensitive ones, longest first, under the group's boundary
// rule; across groups the longest answers in group order. A save and
// reload of the in-memory settings gives the same groups and texts.

#include <gtest/gtest.h>

#include <random>

#include "snippets/SNPText.hpp"
#include "tests/snippets/SnippetFixture.hpp"

namespace {

// Builds random settings, loads them, changes the groups and compares two answers to the same
// typed text. One engine feeds every helper, so adding, removing or reordering a single draw
// changes all the cases that follow it. The helpers that read the store are static because they
// take nothing from the engine.
class SnippetRandomizedTest : public SnippetFixture {
protected:
    // The fixed seed makes a failing round repeat when the test is run again with the same
    // standard library; the distributions may draw differently in another one.
    std::mt19937 random{43};
    int matched = 0;  // look-ups that found something

    // Gives 0 to n - 1. n must be at least 1, as a distribution from 0 to -1 is undefined, so
    // callers rule out empty lists before they draw an index.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    // With 30, the draws 0 to 29 out of 0 to 99 count as a hit.
    bool chance(int percent) { return below(100) < percent; }

    // maxLength counts entries of the alphabet, not bytes: a result of four entries can take up to
    // twelve bytes, and it may also be empty.
    std::string text(int maxLength) {
        // Letters of both cases, digits, delimiters, punctuation and a few
        // characters beyond ASCII whose lower case has the same length.
        static const std::vector<std::string> alphabet = {"a", "b", "c", "A", "B", "1", " ", "-", "\n", "%",
                                                          "<", "v", "\xC3\xA9", "\xC3\x89", "\xE2\x80\xA8", "\x03"};
        std::string out;
        for (int i = below(maxLength + 1); i > 0; --i) out += alphabet[static_cast<std::size_t>(below(static_cast<int>(alphabet.size())))];
        return out;
    }
    // One to three letters, never empty. The few letters, in both cases, make repeated
    // abbreviations, ones that differ only in case and ones that end another common, and those are
    // the look-ups where the order of the rules matters.
    std::string abbreviation() {
        static const std::vector<std::string> letters = {"a", "b", "A", "B", "1", "\xC3\xA9", "\xC3\x89", "-"};
        std::string out;
        for (int i = 1 + below(3); i > 0; --i) out += letters[static_cast<std::size_t>(below(static_cast<int>(letters.size())))];
        return out;
    }
    // A value of one of seven kinds, put where a form expects another type. The integers run from
    // -1 to 3, so they also fall outside the modes 0 to 2 used elsewhere.
    platform::Value anyValue() {
        switch (below(7)) {
            case 0: return platform::Value(below(5) - 1);
            case 1: return platform::Value(text(4));
            case 2: return platform::Value(chance(50));
            case 3: return platform::Value(platform::Array{});
            case 4: return platform::Value(platform::Date{1.0e9 + below(1000)});
            case 5: return platform::Value(2.5);
            default: return platform::Value(platform::Data{{1}});
        }
    }
    // Mostly well-formed, with a small share of each field replaced by a value of a random type.
    // About one form in twenty has no identifier, although a group may still list the one drawn
    // for it.
    platform::Value randomSnippetForm(const std::string& id) {
        platform::Dictionary d;
        if (!chance(5)) d["uuidString"] = id;
        d["abbreviation"] = chance(90) ? platform::Value(abbreviation()) : anyValue();
        // The draw below uses 8 as the number of tails, so a tail added here is reached only if
        // that number grows too.
        static const char* const tails[] = {"", "%-", "%+", "%<", "%>%^", "%v%-", "%%<", "%|%<"};
        d["plainText"] = chance(95) ? platform::Value(text(6) + tails[below(8)]) : anyValue();
        d["abbreviationMode"] = chance(90) ? platform::Value(below(3)) : anyValue();
        if (chance(20)) d["flags"] = anyValue();
        if (chance(10)) d["snippetType"] = anyValue();
        if (chance(10)) d["extraInfo"] = anyValue();
        if (chance(10)) d["creationDate"] = anyValue();
        return platform::Value(std::move(d));
    }
    // Gives up to eleven snippets and up to three groups. Either list may be empty, so loading
    // these settings need not yield a group.
    platform::Value randomSettings() {
        const int snippetCount = below(12);
        platform::Array snippets;
        std::vector<std::string> ids;
        for (int i = 0; i < snippetCount; ++i) {
            // With five snippets the numbers come from 0 to 6, so repeats are likely but not
            // certain.
            ids.push_back("S" + std::to_string(below(snippetCount + 2)));  // some identifiers repeat
            snippets.push_back(chance(95) ? randomSnippetForm(ids.back()) : anyValue());
        }
        platform::Array groups;
        // Counting down gives the groups distinct identifiers, for example G3, G2, G1 in that
        // order.
        for (int g = below(4); g > 0; --g) {
            platform::Array members;
            // Members are drawn with replacement, so a group can list a snippet twice and two
            // groups can list the same one. The test for empty ids keeps below() from being called
            // with 0.
            for (int i = below(8); i > 0 && !ids.empty(); --i)
                members.emplace_back(chance(90) ? ids[static_cast<std::size_t>(below(static_cast<int>(ids.size())))] : "unknown");
            platform::Dictionary d{{"uuidString", platform::Value("G" + std::to_string(g))},
                                   {"snippetUUIDs", platform::Value(std::move(members))},
                                   {"expandAfterMode", chance(90) ? platform::Value(below(3)) : anyValue()}};
            groups.push_back(chance(95) ? platform::Value(std::move(d)) : anyValue());
        }
        return settingsWith(std::move(groups), std::move(snippets),
                            {{"Snippets Imported", platform::Value(platform::Date{1})}});
    }

    // The rules read plainly, over the groups' current lists.
    static std::vector<std::string> expected(const std::string& typed) {
        // Without typed text there is no suffix to look for.
        if (typed.empty()) return {};
        // Suffixes are counted in code points, so none begins in the middle of a UTF-8 sequence.
        const std::u32string points = snptext::codePoints(typed);
        // The whole text is lower-cased once and then cut. Lower-casing each suffix by itself
        // could differ, because the lower case of a letter can depend on what stands before it.
        const std::u32string lowered = snptext::codePoints(snptext::lowercased(typed));
        auto suffix = [](const std::u32string& p, std::size_t n) { return snptext::utf8(p.substr(p.size() - n)); };
        std::vector<std::shared_ptr<SNPSnippet>> answers;
        for (const auto& group : store().snippetGroups()) {
            // The boundary rule is asked of the group itself, so this reading checks the choice
            // and order of snippets, not the rule.
            auto passes = [&](const SNPSnippet& s) { return group->expandAfterSucceedsWithin(typed, s); };
            // Each match overwrites the one before, which leaves the last in the group's order.
            // Any mode above 0 counts as ignoring case.
            auto lastWith = [&](bool agnostic, const std::string& key) -> std::shared_ptr<SNPSnippet> {
                std::shared_ptr<SNPSnippet> found;
                for (const auto& s : group->snippets()) {
                    if (s->abbreviation().empty() || (s->abbreviationMode() > 0) != agnostic) continue;
                    if ((agnostic ? snptext::lowercased(s->abbreviation()) : s->abbreviation()) == key) found = s;
                }
                return found;
            };
            std::shared_ptr<SNPSnippet> answer;
            // Only the last snippet for a suffix is tried. If it fails the boundary rule, the
            // search goes on with a shorter suffix and not with an earlier snippet of the same
            // abbreviation.
            for (std::size_t n = lowered.size(); n > 0 && !answer; --n)
                if (auto s = lastWith(true, suffix(lowered, n)); s && passes(*s)) answer = s;
            // Runs only when no case-insensitive entry answered, since the loop condition stops at
            // once on a found answer.
            for (std::size_t n = points.size(); n > 0 && !answer; --n)
                if (auto s = lastWith(false, suffix(points, n)); s && passes(*s)) answer = s;
            if (answer) answers.push_back(answer);
        }
        // Each group gives at most one answer. With answers of lengths 2, 3 and 3, the first is
        // dropped and the other two stay in group order.
        std::size_t longest = 0;
        for (const auto& s : answers) longest = std::max(longest, snptext::length(s->abbreviation()));
        std::vector<std::string> out;
        for (const auto& s : answers)
            if (snptext::length(s->abbreviation()) == longest) out.push_back(s->uuidString() + ":" + s->abbreviation());
        return out;
    }
    // Written in the same form as expected(), so that comparing the two lists also compares their
    // order.
    static std::vector<std::string> actual(const std::string& typed) {
        std::vector<std::string> out;
        for (const auto& s : store().snippetsForAbbreviation(typed)) out.push_back(s->uuidString() + ":" + s->abbreviation());
        return out;
    }
    // Each group's identifier and its snippets' identifiers and texts.
    static std::vector<std::string> shape() {
        std::vector<std::string> out;
        for (const auto& g : store().snippetGroups()) {
            out.push_back("group " + g->uuidString());
            for (const auto& s : g->snippets()) out.push_back(s->uuidString() + " " + s->abbreviation() + " " + s->plainText());
        }
        return out;
    }

    // Returns void because the ASSERT macros need it. A failed assertion leaves only this helper,
    // and the calling test goes on.
    void compareLookUps(int rounds) {
        for (int i = 0; i < rounds; ++i) {
            // Seven texts in ten end in a fresh abbreviation from the same small alphabet as the
            // stored ones, which makes matches frequent.
            std::string typed = text(4) + (chance(70) ? abbreviation() : std::string());
            auto want = expected(typed);
            ASSERT_EQ(actual(typed), want) << "typed '" << typed << "'";
            if (!want.empty()) ++matched;
        }
    }

    // Applies one random change to one group. Nothing is reloaded here, so the look-ups that
    // follow show whether the store notices changes made directly on its snippets and groups.
    void mutate() {
        auto groups = store().snippetGroups();
        if (groups.empty()) return;
        auto group = groups[static_cast<std::size_t>(below(static_cast<int>(groups.size())))];
        const auto& list = group->snippets();
        switch (below(5)) {
            case 0:
                // One change in ten clears the abbreviation, after which the snippet must no
                // longer answer.
                if (!list.empty()) list[static_cast<std::size_t>(below(static_cast<int>(list.size())))]->setAbbreviation(chance(10) ? "" : abbreviation());
                break;
            case 1:
                if (!list.empty()) list[static_cast<std::size_t>(below(static_cast<int>(list.size())))]->setAbbreviationMode(below(3));
                break;
            case 2: {
                auto s = SNPSnippet::snippet();
                s->setAbbreviation(abbreviation());
                s->setAbbreviationMode(below(3));
                // The position runs from 0 to the size of the list inclusive, so the snippet can
                // also go to the end.
                group->insertSnippet(s, static_cast<std::size_t>(below(static_cast<int>(list.size()) + 1)));
                break;
            }
            case 3:
                if (!list.empty()) group->removeSnippet(*list[static_cast<std::size_t>(below(static_cast<int>(list.size())))]);
                break;
            // This setting belongs to the class and not to a snippet, so it changes the rule for
            // all groups at once and outlasts the round.
            default: SNPSnippet::setGlobalAbbreviationModeIgnoresCase(chance(30)); break;
        }
    }
};

// Each of the 150 rounds makes 20 look-ups after loading and 5 after each of 15 changes, 95 in
// all, so a full run makes 14,250.
TEST_F(SnippetRandomizedTest, LookUpsFollowTheRulesThroughLoadsAndChanges) {
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + " of seed 43");
        // A change in the round before may have left this on.
        SNPSnippet::setGlobalAbbreviationModeIgnoresCase(false);
        platform::Value settings = randomSettings();
        loadShared(settings);
        compareLookUps(20);

        // Saving and reloading the in-memory settings changes nothing.
        auto before = shape();
        ASSERT_TRUE(store().saveTo(nullptr));
        // The result is not checked, because random settings without a usable group are a valid
        // case here; the comparison of shapes decides.
        store().load();
        ASSERT_EQ(shape(), before) << settings.description();

        for (int step = 0; step < 15; ++step) {
            mutate();
            compareLookUps(5);
        }
        // Taken again after the changes, so this second save must carry the inserted, removed and
        // edited snippets.
        before = shape();
        ASSERT_TRUE(store().saveTo(nullptr));
        store().load();
        ASSERT_EQ(shape(), before);
    }
    // Two empty lists compare equal, so a run in which nothing matched would pass every
    // comparison. This bound makes sure that real answers were compared.
    EXPECT_GT(matched, 500);
}

}  // namespace
