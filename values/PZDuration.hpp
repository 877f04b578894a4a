#pragma once
// Task lengths: the length-bucket names of the length lists, and lengths as hours and minutes.

#include <cstdint>
#include <string>

class PZDuration {
public:
    static std::string localizedDescriptionForDurationSelector(int code);
    static std::string localizedHoursAndMinutesForDuration(std::uint32_t seconds);
};
