#pragma once
// One rule of a saved search: a task field (code 0 to 28), a criterion
// ("contains", "is", "within the last N", ...) and the value the service
// gave, and the rule's SQL fragment on the `tasks` table.
//
// The value is text from the network. It enters the fragment only as a
// quoted literal with its single quotes doubled (LIKE patterns then escape
// \ _ % and name '\' as their escape character) or through a numeric
// conversion; column names come from the field table below.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class PZSearchRule {
public:
    // Field codes.
    enum Field : std::int32_t {
        FieldAny = 0, FieldAddedBy = 1, FieldCompleted = 2, FieldContext = 3, FieldDateAdded = 4,
        FieldCompletedDate = 5, FieldModified = 6, FieldDueDate = 7, FieldDueTime = 8, FieldFolder = 9,
        FieldGoal = 10, FieldLength = 11, FieldNote = 12, FieldPriority = 13, FieldRepeat = 14, FieldStar = 15,
        FieldStartDate = 16, FieldStatus = 17, FieldTag = 18, FieldTitle = 19, FieldTimer = 20, FieldVia = 21,
        FieldSubtask = 22, FieldHasSubtasks = 23, FieldLocation = 24, FieldStartTime = 25, FieldHasFile = 26,
        FieldHasAlarm = 27, FieldShared = 28,
    };
    // Criterion codes.
    enum Criterion : std::int32_t {
        Contains = 1, Is = 2, BeginsWith = 3, EndsWith = 4, DoesNotContain = 5, IsNot = 6, GreaterThan = 7,
        LessThan = 8, WithinLast = 9, NotWithinLast = 10, WithinNext = 11, NotWithinNext = 12,
        DaysFromToday = 13, NotDaysFromToday = 14, DaysBeforeToday = 15, NotDaysBeforeToday = 16, IsSet = 17,
        IsNotSet = 18,
    };

    explicit PZSearchRule(std::int32_t number = 0) : ruleNumber_(number) {}
    static std::shared_ptr<PZSearchRule> searchRuleWithNumber(std::int32_t number) {
        return std::make_shared<PZSearchRule>(number);
    }

    std::int32_t ruleNumber() const { return ruleNumber_; }
    std::int32_t field() const { return field_; }
    void setField(std::int32_t v) { field_ = v; }
    std::int32_t criteria() const { return criteria_; }
    void setCriteria(std::int32_t v) { criteria_ = v; }
    const std::optional<std::string>& value() const { return value_; }
    void setValue(std::optional<std::string> v) { value_ = std::move(v); }

    // The task column a field code names; the empty text for another code.
    static std::string fieldName(std::int32_t field);

    // The rule's fragment in parentheses, or the empty text when the field
    // or the criterion has none. Group rules (context, folder, goal,
    // location) first turn the service id of the value into the local row id.
    std::string sql();

    // --- the value, converted ----------------------------------------------------------
    // The leading integer (0 when none).
    std::int64_t numericValue() const;
    // Single quotes doubled.
    std::string stringValue() const;
    // Single quotes doubled, then \ doubled and _ % escaped with \ (for LIKE ... ESCAPE '\').
    std::string likeValue() const;
    // Seconds: minutes by default, hours with an "h", days with a "d".
    std::int64_t durationValue() const;
    // Seconds of "m" or "h:m"; 0 for another form.
    std::int64_t timerValue() const;

private:
    std::string fragment();

    std::int32_t ruleNumber_ = 0;
    std::int32_t field_ = 0;
    std::int32_t criteria_ = 0;
    std::optional<std::string> value_;
};
