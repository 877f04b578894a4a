#pragma once
// An identifier in the platform's textual UUID form (36 characters,
// upper-case hexadecimal, 8-4-4-4-12). Snippets and groups are known by one.

#include <string>

class SNPUUID {
public:
    // A new random identifier's text.
    static std::string createUUIDString();
    // A new identifier / one wrapping a given text.
    static SNPUUID uuid() { return SNPUUID(createUUIDString()); }
    static SNPUUID uuidWithString(std::string text) { return SNPUUID(std::move(text)); }

    const std::string& uuidString() const { return uuidString_; }
    bool operator==(const SNPUUID& other) const { return uuidString_ == other.uuidString_; }
    std::size_t hash() const;
    // "<SNPUUID: %16llX>: %@", the first part the hash.
    std::string description() const;

private:
    explicit SNPUUID(std::string text) : uuidString_(std::move(text)) {}
    std::string uuidString_;
};
