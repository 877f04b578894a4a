// libFuzzer target for the date-text parser (opt-in: configure with clang and
// -DPLINKORA_FUZZ=ON, then build fuzz_datetext). Each input is parsed, filled
// from a fixed moment and carried through to seconds since 1970.

#include <cstddef>
#include <cstdint>

#include "values/dateparse/CalendarArithmetic.hpp"
#include "values/dateparse/DateTextParser.hpp"
#include "values/dateparse/ZoneDatabase.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ParsedTime reference = [] {
        ParsedTime r = newParsedTime();
        r.zoneInfo = readZoneInfo("Europe/Berlin", builtinZoneDatabase());
        r.zoneType = kZoneTypeRecord;
        timestampToLocalFields(r, 1214829296);
        return r;
    }();
    ParseMessages messages;
    ParsedTime t = parseDateText(reinterpret_cast<const char*>(data), static_cast<int64_t>(size), &messages);
    fillUnsetFields(t, reference, kFillShareZone);
    updateTimestamp(t, reference.zoneInfo);
    int error = 0;
    (void)timestampOf(t, &error);
    return 0;
}
