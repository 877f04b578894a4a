#pragma once
// What a record kept in a list tree answers besides its row id: the text of
// its first sort group and that group's sort value (both filled by the list
// query), and the two texts a search looks in.

#include <optional>
#include <string>

class ObjectListTreeItemDelegate {
public:
    virtual ~ObjectListTreeItemDelegate() = default;

    // The first sort group's text, where the record keeps it (a list's rows
    // are all asked while the list is cut into sections); null when the
    // query gave none.
    virtual const std::optional<std::string>& firstSortGroup() const = 0;
    virtual double group1SortValue() const = 0;
    // The text searched first (a task's title, a page's name), then the note.
    virtual std::optional<std::string> sortName() const = 0;
    virtual std::optional<std::string> noteText() const = 0;
};
