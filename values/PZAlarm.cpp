/*
 * Turns a fixed table of minute offsets into texts and chooser rows. The table is the one source
 * for the list of minutes, the labels and the rows, so their order is the table's order. Given a
 * usable due date, each row also gets a subtitle worked out from that date and the current time as
 * PZDate reads it.
 */
#include "values/PZAlarm.hpp"

#include "lists/PZItemDescriptor.hpp"
#include "values/PZDate.hpp"
#include "values/PZValueText.hpp"

using pzvalues::localized;

namespace {

struct AlarmOffset {
    std::uint32_t minutes;
    const char* label;
};

const AlarmOffset kAlarmOffsets[] = {
    {1, "~1 minute"},  {15, "15 minutes"}, {30, "30 minutes"}, {45, "45 minutes"}, {60, "1 hour"},
    {90, "1.5 hours"}, {120, "2 hours"},   {180, "3 hours"},   {240, "4 hours"},   {1440, "1 day"},
    {2880, "2 days"},  {4320, "3 days"},   {5760, "4 days"},   {7200, "5 days"},   {8640, "6 days"},
    {10080, "7 days"}, {20160, "14 days"}, {43200, "30 days"},
};

}  // namespace

const std::vector<std::uint32_t>& PZAlarm::alarmMinutes() {
    // Built once, on the first call; the returned reference stays valid for later calls.
    static const std::vector<std::uint32_t> minutes = [] {
        std::vector<std::uint32_t> m;
        for (const auto& o : kAlarmOffsets) m.push_back(o.minutes);
        return m;
    }();
    return minutes;
}

std::string PZAlarm::localizedDescriptionForReminder(std::uint32_t minutes, bool inTheFuture) {
    std::string label;
    for (const auto& o : kAlarmOffsets)
        if (o.minutes == minutes) label = localized(o.label);
    // Minutes not in the table leave the label empty, and it is returned so, without the "before"
    // wording.
    if (inTheFuture || label.empty()) return label;
    return pzvalues::format(localized("%@ before"), {label});
}

std::vector<PZItemDescriptor> PZAlarm::alarmDisplayItemsListForDate(const std::optional<PZDate>& date) {
    // A zero time means no due date, so the rows get no subtitles.
    const bool withSubtitles = date && date->isValid() && date->unixGMTTime() != 0;
    const std::string pattern = pzvalues::timeFormatIs24Hour() ? "MMM d H:mm" : "MMM d h:mm a";
    const std::uint32_t now = PZDate::unixTimeOfNow();
    std::vector<PZItemDescriptor> rows;
    for (const auto& o : kAlarmOffsets) {
        PZItemDescriptor row = PZItemDescriptor::pzItemDescripterWithTypeGroupID(
            PZItemKindList, static_cast<std::int32_t>(o.minutes), localizedDescriptionForReminder(o.minutes, false),
            PZListTypeAlarm);
        if (withSubtitles) {
            // The moment the alarm rings; a date too early to subtract from has already happened.
            std::uint64_t offset = std::uint64_t(o.minutes) * 60;
            std::uint32_t seconds = date->unixGMTTime();
            // The size test comes first because the subtraction is unsigned. Due at 7200 with 60
            // minutes gives 7200 - 3600 = 3600, shown only while now is below 3600.
            if (seconds > offset && now < seconds - offset)
                row.setSubtitle(PZDate(static_cast<std::uint32_t>(seconds - offset)).localizedDateWithFormat(pattern));
            else
                row.setSubtitle(localized("Already happened"));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

