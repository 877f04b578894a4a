#pragma once
// The list screens of one kind, by the list they show. A list descriptor is a
// copied value (the page rows are made anew at every request), so a screen
// kept on one copy would be lost with it; the factories of the list screens
// keep them here instead, so that opening a list again finds its screen.
// Held weakly: a screen lives as long as a stack, a container or a
// descriptor holds it. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "lists/PZItemDescriptor.hpp"

template <class Screen>
class ListScreenCache {
public:
    std::shared_ptr<Screen> find(const PZItemDescriptor& listItem) {
        auto it = screens_.find(keyOf(listItem));
        if (it == screens_.end()) return nullptr;
        auto screen = it->second.lock();
        if (!screen) screens_.erase(it);
        return screen;
    }
    void remember(const PZItemDescriptor& listItem, const std::shared_ptr<Screen>& screen) {
        screens_[keyOf(listItem)] = screen;
    }
    void clear() { screens_.clear(); }

    // The screen of a descriptor: the one it carries (when of this kind),
    // else the one alive for its list, else a new one from `make`; the
    // descriptor carries it afterwards.
    template <class Make>
    std::shared_ptr<Screen> screenFor(PZItemDescriptor& listItem, Make make) {
        auto screen = std::dynamic_pointer_cast<Screen>(listItem.controller());
        if (!screen) screen = find(listItem);
        if (!screen) {
            screen = make();
            remember(listItem, screen);
        }
        listItem.setController(screen);
        return screen;
    }

private:
    // A list is its list type (notebook bit included) and group; a tag's
    // list is also its title.
    using Key = std::tuple<std::int32_t, std::int32_t, std::string>;
    static Key keyOf(const PZItemDescriptor& d) {
        std::string title = d.displayListType() == PZListTypeTag ? d.title().value_or("") : std::string();
        return {d.displayListTypeRaw(), d.groupID(), title};
    }
    std::map<Key, std::weak_ptr<Screen>> screens_;
};
