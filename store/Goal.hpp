#pragma once
// A goal a task serves: lifelong (level 0), long-term (1) or short-term (2).
// Goal names may be up to 255 characters long.

#include <cstdint>
#include <memory>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "lists/PZItemDescriptor.hpp"
#include "store/Group.hpp"

class Goal : public GroupRecord<Goal> {
public:
    static const RecordClass& recordClass();

    static std::shared_ptr<Goal> emptyGoal();
    // "No Goal" for 0, "Any Goal" for 0xFFFFFFFF, else the name (empty when none).
    static std::string findNameOfGoalWithID(std::uint32_t rowid);
    // All goals by name; or the goals not archived, by level, then name.
    static std::vector<std::shared_ptr<Goal>> findAllGoals(bool all);
    // The goals not archived as list entries (kind 1, list type 3, the level
    // set, the goal attached): of every level by level then name for a
    // negative level, else of that level by name.
    static std::vector<PZItemDescriptor> goalDisplayItemsList(std::int32_t level);
    // The localized heading of a level; none for another value.
    static std::optional<std::string> nameForGoalType(std::int32_t level);

    std::int32_t level() const { loadIfNeeded(); return level_; }
    void setLevel(std::int32_t v) { setColumnField(level_, v, "level"); }
    bool archived() const { loadIfNeeded(); return archived_; }
    void setArchived(bool v) { setColumnField(archived_, v, "archived"); }

    // The group's set plus the goal columns.
    static const std::set<std::string>& dirtyPropertySet();

    std::int32_t displayType() const override { return 3; }
    std::size_t titleLengthLimit() const override { return 255; }

private:
    std::int32_t level_ = 0;
    bool archived_ = false;
};
