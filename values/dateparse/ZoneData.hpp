#pragma once

// The generated tables of the built-in zone database (ZoneData.cpp).

#include "values/dateparse/ZoneDatabase.hpp"

namespace zonedata {
extern const char kVersion[];
extern const ZoneIndexEntry kIndex[];
extern const unsigned kIndexCount;
extern const unsigned char kData[];
extern const unsigned kDataSize;
extern const ZoneAbbreviationEntry kAbbreviations[];
extern const unsigned kAbbreviationCount;
}  // namespace zonedata
