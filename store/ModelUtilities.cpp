/*
 * Turns a task's field type into the address of the matching group class's record description;
 * unlisted types give null, which callers must check for.
 */
#include "store/ModelUtilities.hpp"

#include "store/Context.hpp"
#include "store/Folder.hpp"
#include "store/Goal.hpp"
#include "store/Location.hpp"

const RecordClass* ModelUtilities::classForFieldType(std::int32_t fieldType) {
    switch (fieldType) {
        case 1: return &Folder::recordClass();
        case 2: return &Context::recordClass();
        case 3: return &Goal::recordClass();
        case 15: return &Location::recordClass();
        default: return nullptr;
    }
}
