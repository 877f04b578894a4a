#pragma once
// A context: where or how a task is done (at home, on the phone).

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lists/PZItemDescriptor.hpp"
#include "store/Group.hpp"

class Context : public GroupRecord<Context> {
public:
    static const RecordClass& recordClass();

    static std::shared_ptr<Context> emptyContext();
    // Every context, by name.
    static std::vector<std::shared_ptr<Context>> findAllContexts();
    // "No Context" for 0, "Any Context" for 0xFFFFFFFF, else the name (empty when none).
    static std::string findNameOfContextWithID(std::uint32_t rowid);
    // One context list entry (kind 1, list type 2, the context attached) per context.
    static std::vector<PZItemDescriptor> contextDisplayItemsList();
    // The same entries without the records attached.
    static std::vector<PZItemDescriptor> findAllContextsReturningListItems();

    // Stored and carried as the service sends it.
    std::uint32_t def() const { loadIfNeeded(); return def_; }
    void setDef(std::uint32_t v) { setColumnField(def_, v, "def"); }

    // The group's set plus the context columns.
    static const std::set<std::string>& dirtyPropertySet();

    std::int32_t displayType() const override { return 2; }

private:
    std::uint32_t def_ = 0;
};
