#pragma once
// A row of the `prefs` table of internal values. Its accessors are plain:
// they neither load the row nor mark columns.

#include <cstdint>
#include <optional>
#include <string>

#include "store/DBModelObject.hpp"

class Pref : public DBRecord<Pref, DBModelObject> {
public:
    static const RecordClass& recordClass();

    std::int32_t val1() const { return val1_; }
    void setVal1(std::int32_t value) { val1_ = value; }
    std::optional<std::string> val2() const { return val2_; }
    void setVal2(std::optional<std::string> value) { val2_ = std::move(value); }

private:
    std::int32_t val1_ = 0;
    std::optional<std::string> val2_;
};
