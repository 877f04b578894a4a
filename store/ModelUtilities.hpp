#pragma once
// Task field types to the group classes filed under them.

#include <cstdint>

class RecordClass;

class ModelUtilities {
public:
    ModelUtilities() = delete;
    // 1 Folder, 2 Context, 3 Goal, 15 Location; null for any other field type.
    static const RecordClass* classForFieldType(std::int32_t fieldType);
};
