/*
 * Gets new identifier text from the device layer; the hash and the description are both worked out
 * from the stored text alone.
 */
#include "snippets/SNPUUID.hpp"

#include <cstdio>
#include <functional>

#include "shell/PZDevice.hpp"

std::string SNPUUID::createUUIDString() { return PZDevice::createUUID(); }

std::size_t SNPUUID::hash() const { return std::hash<std::string>()(uuidString_); }

std::string SNPUUID::description() const {
    char head[48];
    std::snprintf(head, sizeof head, "<SNPUUID: %16llX>: ", static_cast<unsigned long long>(hash()));
    return head + uuidString_;
}
