// English singulars, from which table names give record class names and
// repeat units their singular forms.

#include <gtest/gtest.h>

#include "values/Inflection.hpp"

namespace {

TEST(Inflection, SingularRules) {
    const std::pair<const char*, const char*> cases[] = {
        {"Tasks", "Task"},         {"SavedSearches", "SavedSearch"}, {"weeks", "week"},
        {"movies", "movie"},       {"analyses", "analysis"},         {"diagnoses", "diagnosis"},
        {"sheep", "sheep"},        {"Boxes", "Box"},                 {"mice", "mouse"},
        {"news", "news"},          {"status", "statu"},              {"statuses", "status"},
        {"quizzes", "quiz"},       {"matrices", "matrix"},           {"indices", "index"},
        {"oxen", "ox"},            {"octopi", "octopus"},            {"crises", "crisis"},
        {"shoes", "shoe"},         {"heroes", "hero"},               {"buses", "bus"},
        {"series", "series"},      {"queries", "query"},             {"wolves", "wolf"},
        {"knives", "knife"},       {"natives", "native"},            {"hives", "hive"},
        {"theses", "thesis"},      {"data", "datum"},                {"notebook", "notebook"},
        {"prefs", "pref"},         {"queued_deletes", "queued_delete"},
        // Capitals, the table names as written, and words outside printable
        // ASCII (a final line break, before which "$" matches too).
        {"TASKS", "TASK"},         {"queuedDeletes", "queuedDelete"}, {"OXEN", "OX"},
        {"Knives", "Knife"},       {"Contexts", "Context"},          {"weeks\n", "week\n"},
        {"boxes\n", "box\n"},      {"caf\xc3\xa9s", "caf\xc3\xa9"},       {"", ""},
    };
    for (const auto& [word, singular] : cases) {
        EXPECT_EQ(Inflection::sharedInflection().singularize(word), singular) << word;
    }
}

}  // namespace
