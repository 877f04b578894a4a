/*
 * Maps goal records to their columns and builds goal lists, either as records or as display
 * entries grouped by level. Both list queries sort without regard to letter case and turn a
 * missing table or result into an empty list. The level is a plain number here; nameForGoalType
 * gives its heading.
 */
#include "store/Goal.hpp"

#include "shell/PZLocalization.hpp"

const RecordClass& Goal::recordClass() {
    static const RecordClass cls("Goal", &Group::recordClass(), [] { return std::make_shared<Goal>(); },
                                 {RecordProperty::column("level", &Goal::level_, "level"),
                                  RecordProperty::column("archived", &Goal::archived_, "archived")});
    return cls;
}

const std::set<std::string>& Goal::dirtyPropertySet() {
    static const std::set<std::string> columns = columnSetAdding(Group::dirtyPropertySet(), {"level", "archived"});
    return columns;
}

std::shared_ptr<Goal> Goal::emptyGoal() { return std::make_shared<Goal>(); }

std::string Goal::findNameOfGoalWithID(std::uint32_t rowid) {
    return findNameOfGroupWithID(recordClass(), rowid, "No Goal", "Any Goal");
}

std::vector<std::shared_ptr<Goal>> Goal::findAllGoals(bool all) {
    DBTable* table = recordTable();
    if (!table) return {};
    // Only the second form sorts by level; with archived goals included the list runs by name
    // alone.
    auto records = all ? table->findEvery("name COLLATE NOCASE ASC")
                       : table->find("archived=0", "level, name COLLATE NOCASE ASC", true);
    return cast(records.value_or(std::vector<std::shared_ptr<DBModelObject>>{}));
}

std::vector<PZItemDescriptor> Goal::goalDisplayItemsList(std::int32_t level) {
    DBTable* table = recordTable();
    if (!table) return {};
    // A level of 0 or more becomes part of the condition, so level 2 asks for "archived=0 AND
    // level=2" and needs no level in its order. The number is an integer, so it can be joined into
    // the SQL without quoting.
    auto records = level < 0 ? table->find("archived=0", "level ASC, name COLLATE NOCASE ASC", true)
                             : table->find("archived=0 AND level=" + std::to_string(level), "name COLLATE NOCASE ASC", true);
    std::vector<PZItemDescriptor> items;
    for (const auto& goal : cast(records.value_or(std::vector<std::shared_ptr<DBModelObject>>{}))) {
        PZItemDescriptor item = displayItem(goal, PZListTypeGoal, true);
        // displayItem knows only what groups share, so the level is added here.
        item.setLevel(goal->level());
        items.push_back(std::move(item));
    }
    return items;
}

std::optional<std::string> Goal::nameForGoalType(std::int32_t level) {
    switch (level) {
        case 0: return PZLocalization::localizedString("Lifelong Goals");
        case 1: return PZLocalization::localizedString("Long-term Goals");
        case 2: return PZLocalization::localizedString("Short-term Goals");
        // A level outside 0 to 2 has no heading, so callers must handle an absent value.
        default: return std::nullopt;
    }
}

namespace {
// Initialising this constant calls recordClass at start-up; the comma expression then yields true.
const bool goalRegistered = (Goal::recordClass(), true);
}  // namespace
