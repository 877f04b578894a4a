#pragma once
// Pasteboards: the general one and named ones shared by name within the
// process. Each holds items, an item being a dictionary from a type name
// ("public.utf8-plain-text", "UUID") to a value. A persistent named
// pasteboard is kept in a property-list file under
// <preferences>/pasteboards/ and survives restarts. Thread-safe.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Value.hpp"

namespace platform {

inline constexpr const char* kPasteboardTypePlainText = "public.utf8-plain-text";

class Pasteboard {
public:
    static std::shared_ptr<Pasteboard> general();
    // The pasteboard of that name (a persistent one is read from its file);
    // when there is none, a new empty one when `create`, else nullptr.
    static std::shared_ptr<Pasteboard> withName(const std::string& name, bool create = true);
    // Forgets the named pasteboard and deletes its file.
    static void remove(const std::string& name);
    // Forgets the named pasteboard and moves its kept file aside (beside it,
    // the name followed by `suffix`), as it was, for a person to look at;
    // the path it was moved to, none when nothing was kept.
    static std::optional<std::string> setAside(const std::string& name, const std::string& suffix);
    // Forgets every pasteboard in memory and empties the general one (tests).
    static void resetAll();

    const std::string& name() const { return name_; }
    bool isPersistent() const;
    // Persistent pasteboards are written to their file when they become so
    // and on every change; turning persistence off deletes the file. A
    // write that fails leaves the items in memory; the console says it once
    // ("Cannot save pasteboard NAME: ..."), again only when its reason
    // changes or after a write has gone through.
    void setPersistent(bool persistent);

    Array items() const;
    void setItems(const Array& items);
    // The types of the first item.
    std::vector<std::string> types() const;
    bool containsType(const std::string& type) const { return valueForType(type).has_value(); }
    // The first item's value of a type. Setting a value replaces all items by one holding it.
    std::optional<Value> valueForType(const std::string& type) const;
    void setValue(const Value& value, const std::string& type);
    // Data of a type (a string value gives its UTF-8 bytes).
    std::optional<Data> dataForType(const std::string& type) const;
    void setData(const Data& data, const std::string& type) { setValue(Value(data), type); }
    // The plain-text value (UTF-8 data is read as text).
    std::optional<std::string> string() const;
    void setString(const std::string& text) { setValue(Value(text), kPasteboardTypePlainText); }

    // The file of a named pasteboard: the name with every character outside
    // A-Z a-z 0-9 . _ - (and a leading dot) written as %XX.
    static std::string filePathForName(const std::string& name);

    Pasteboard(std::string name, bool named) : name_(std::move(name)), named_(named) {}

private:
    // Takes the named pasteboard out of the registry; it keeps no file any more.
    static void forget(const std::string& name);
    void writeLocked() const;

    const std::string name_;
    const bool named_;
    mutable std::mutex mutex_;
    bool persistent_ = false;
    Array items_;
    // The reason (domain, code) of the failed write last said, under mutex_.
    mutable std::optional<std::pair<std::string, long>> failureSaid_;
};

}  // namespace platform
