/*
 * Describes the context record to the store and builds the lists of contexts. Its record class and
 * its dirty set both extend the group's with one column, and both list builders walk
 * findAllContexts, so they share its name order.
 */
#include "store/Context.hpp"

const RecordClass& Context::recordClass() {
    static const RecordClass cls("Context", &Group::recordClass(), [] { return std::make_shared<Context>(); },
                                 {RecordProperty::column("def", &Context::def_, "def")});
    return cls;
}

const std::set<std::string>& Context::dirtyPropertySet() {
    // The column name here matches the one given in recordClass() and setDef; a renamed column has
    // to change in each.
    static const std::set<std::string> columns = columnSetAdding(Group::dirtyPropertySet(), {"def"});
    return columns;
}

std::shared_ptr<Context> Context::emptyContext() { return std::make_shared<Context>(); }

std::vector<std::shared_ptr<Context>> Context::findAllContexts() { return findAllSortedBy("name COLLATE NOCASE ASC"); }

std::string Context::findNameOfContextWithID(std::uint32_t rowid) {
    return findNameOfGroupWithID(recordClass(), rowid, "No Context", "Any Context");
}

std::vector<PZItemDescriptor> Context::contextDisplayItemsList() {
    std::vector<PZItemDescriptor> items;
    for (const auto& context : findAllContexts()) items.push_back(displayItem(context, PZListTypeContext, true));
    return items;
}

std::vector<PZItemDescriptor> Context::findAllContextsReturningListItems() {
    std::vector<PZItemDescriptor> items;
    for (const auto& context : findAllContexts()) items.push_back(displayItem(context, PZListTypeContext, false));
    return items;
}

namespace {
// The comma drops the reference and leaves true: the call matters only for building the class
// object during static initialisation.
const bool contextRegistered = (Context::recordClass(), true);
}  // namespace
