/*
 * Describes the name column to the record machinery and makes the title part of record equality.
 */
#include "store/TitledModelObject.hpp"

const RecordClass& TitledModelObject::recordClass() {
    static const RecordClass cls("TitledModelObject", &SyncableObject::recordClass(), nullptr,
                                 {RecordProperty::custom("name", &TitledModelObject::name_, &TitledModelObject::setName)});
    return cls;
}

bool TitledModelObject::isEqual(const DBModelObject& other) const {
    const auto* titled = dynamic_cast<const TitledModelObject*>(&other);
    // An unset title equals only another unset one, not an empty text.
    if (!titled || name() != titled->name()) return false;
    return DBModelObject::isEqual(other);
}
