#pragma once
// Alarm offsets: minutes before the task's due moment.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class PZDate;
class PZItemDescriptor;

class PZAlarm {
public:
    // The 18 offsets in chooser order.
    static const std::vector<std::uint32_t>& alarmMinutes();
    // The offset's label; with `inTheFuture` NO a non-empty label reads "... before".
    static std::string localizedDescriptionForReminder(std::uint32_t minutes, bool inTheFuture);
    // One row per offset (list type 14); with a valid date each row tells when the alarm would ring.
    static std::vector<PZItemDescriptor> alarmDisplayItemsListForDate(const std::optional<PZDate>& date);
};
