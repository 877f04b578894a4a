/*
 * Keeps a text key beside a platform value, both taken by value and moved into place; either can
 * be replaced alone, and a default-made pair starts with an empty key.
 */
#pragma once
// A label and value pair of a choice list.

#include <string>

#include "platform/Value.hpp"

class PZKeyValue {
public:
    PZKeyValue() = default;
    PZKeyValue(std::string key, platform::Value value) : key_(std::move(key)), value_(std::move(value)) {}

    static PZKeyValue keyValueWithKey(std::string key, platform::Value value) {
        return PZKeyValue(std::move(key), std::move(value));
    }

    const std::string& key() const { return key_; }
    void setKey(std::string key) { key_ = std::move(key); }
    const platform::Value& value() const { return value_; }
    void setValue(platform::Value value) { value_ = std::move(value); }

private:
    std::string key_;
    platform::Value value_;
};
