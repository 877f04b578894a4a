#pragma once
// The base of titled records (tasks and groups): the `name` column, on the
// syncable base.

#include <optional>
#include <string>

#include "store/SyncableObject.hpp"

class TitledModelObject : public SyncableObject {
public:
    TitledModelObject() = default;
    TitledModelObject(const TitledModelObject&) = default;

    static const RecordClass& recordClass();
    const RecordClass& objectClass() const override { return recordClass(); }

    // The title; null when never set.
    std::optional<std::string> name() const {
        loadIfNeeded();
        return name_;
    }
    // Marks `name` when the text differs (setting null in place of a text counts as a change).
    virtual void setName(std::optional<std::string> name) { setColumnField(name_, std::move(name), "name"); }

    bool isEqual(const DBModelObject& other) const override;
    std::size_t hash() const override { return 33; }

protected:
    std::optional<std::string> name_;
};
