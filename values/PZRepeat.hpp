#pragma once
// A task's repeat rule. The rule is stored and synchronised as English text
// ("Every 2 Weeks", "The 2nd Tue of each month", "Every Mon, Wed", "With Parent",
// optionally followed by " from Completion Date") in every interface language;
// only the display sentence follows the language.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Reminder.hpp"

class PZItemDescriptor;

class PZRepeat {
public:
    enum Type { TypeNone = 0, TypeEvery = 1, TypeNthWeekdayOfMonth = 2, TypeWeekdays = 3, TypeWithParent = 4 };
    enum Unit { UnitDay = 0, UnitWeek = 1, UnitMonth = 2, UnitYear = 3 };

    // A recurrence rule of the system's reminders store.
    using RecurrenceRule = platform::RecurrenceRule;

    PZRepeat() = default;

    static PZRepeat pzRepeat() { return PZRepeat(); }
    static PZRepeat pzRepeatWithRepeatString(const std::optional<std::string>& text);
    static PZRepeat pzRepeatWithEKRecurrentceRule(const RecurrenceRule& rule);
    // Seven weekday rows (kind 3, group id 0 Sunday to 6 Saturday) for the repeat editor.
    static std::vector<PZItemDescriptor> repeatWeekdayDisplayList();

    const std::optional<std::string>& repeatString() const { return repeatString_; }
    void setRepeatString(const std::optional<std::string>& text);
    // The English text of the fields, as stored and synchronised.
    std::string storedRepeatString() const;
    // The display sentence in the interface language.
    std::string localizedRepeatString() const;
    // The next date after `base` (PZDate seconds; 0 means now); 0 when the rule gives none.
    std::uint32_t nextRepeatDateFromDate(std::uint32_t base) const;

    int repeatType() const { return repeatType_; }
    void setRepeatType(int type);
    void clear();
    bool isEmpty() const { return repeatType_ == TypeNone; }
    bool anyWeekdaySelected() const;
    bool weekdayIsSelected(int index) const { return index >= 0 && index < 7 && repeatingWeekdays_[index]; }
    void setWeekday(int index, bool on);
    int repeatDay() const { return repeatUnit_; }
    void setRepeatDay(int day) { repeatUnit_ = day; }
    void setRepeatUnitForUnit(int unit);
    void setRepeatOnTheForType(int ordinal);
    void setRepeatingWeekDay(int weekday);
    int repeatInterval() const { return repeatInterval_; }
    void setRepeatInterval(int interval) { repeatInterval_ = interval; }
    int repeatUnit() const { return repeatUnit_; }
    void setRepeatUnit(int unit) { repeatUnit_ = unit; }
    bool repeatFromCompletionDate() const { return repeatFromCompletionDate_; }
    void setRepeatFromCompletionDate(bool on) { repeatFromCompletionDate_ = on; }

    // The parser's English word list and the localized name lists of the interface language.
    static const std::vector<std::string>& allWords();
    std::vector<std::string> localizedSingularUnitNames() const;
    std::vector<std::string> localizedPluralUnitNames() const;
    std::vector<std::string> localizedWeekdayShortNames() const;
    std::vector<std::string> localizedNthNames() const;

private:
    void parseRepeatString();
    // The fields index the name tables; a rule outside them writes and computes nothing.
    bool fieldsInRange() const;

    std::optional<std::string> repeatString_;
    int repeatType_ = TypeNone;
    std::array<bool, 7> repeatingWeekdays_{};
    int repeatInterval_ = 0;
    int repeatUnit_ = 0;
    bool repeatFromCompletionDate_ = false;
};
