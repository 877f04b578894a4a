/*
 * Describes the two value columns of a prefs row to the record layer.
 */
#include "store/Pref.hpp"

const RecordClass& Pref::recordClass() {
    static const RecordClass cls("Pref", &DBModelObject::recordClass(), [] { return std::make_shared<Pref>(); },
                                 {RecordProperty::transient("val1", &Pref::val1_),
                                  RecordProperty::transient("val2", &Pref::val2_)});
    return cls;
}

namespace {
// The comma operator makes start-up build the record class before anything asks for it.
const bool prefRegistered = (Pref::recordClass(), true);
}
