/*
 * Holds the installed title attributes and tints in two maps of one process-wide registry, keyed
 * by kind and container. Every operation holds the registry's single lock from start to end and
 * hands results back by value, so a caller never keeps a reference into the maps. Lookups match
 * the key exactly: a look installed for container Any is not found when another container is asked
 * for.
 */
#include "platform/Appearance.hpp"

#include <mutex>

namespace platform {

namespace {

using Key = std::pair<AppearanceKind, AppearanceKind>;

struct AppearanceRegistry {
    std::mutex mutex;
    std::map<std::tuple<AppearanceKind, AppearanceKind, unsigned>, TextAttributes> titles;
    std::map<Key, Color> tints;
};

// Made on first use and never destroyed, so code running during exit still finds it.
AppearanceRegistry& appearanceRegistry() {
    static auto* r = new AppearanceRegistry;
    return *r;
}

}  // namespace

void Appearance::setTitleTextAttributes(AppearanceKind kind, AppearanceKind container,
                                        const TextAttributes& attributes, unsigned controlState) {
    auto& r = appearanceRegistry();
    std::lock_guard lock(r.mutex);
    // Replaces the whole set under this key: parts left unset in the new attributes are not kept
    // from the old.
    r.titles[{kind, container, controlState}] = attributes;
}

std::optional<TextAttributes> Appearance::titleTextAttributes(AppearanceKind kind, AppearanceKind container,
                                                              unsigned controlState) {
    auto& r = appearanceRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.titles.find({kind, container, controlState});
    if (it == r.titles.end()) return std::nullopt;
    return it->second;
}

// An empty color erases the entry instead of storing it, so tintCount() counts only real tints.
void Appearance::setTintColor(AppearanceKind kind, AppearanceKind container, OptionalColor color) {
    auto& r = appearanceRegistry();
    std::lock_guard lock(r.mutex);
    if (color)
        r.tints[{kind, container}] = *color;
    else
        r.tints.erase({kind, container});
}

OptionalColor Appearance::tintColor(AppearanceKind kind, AppearanceKind container) {
    auto& r = appearanceRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.tints.find({kind, container});
    if (it == r.tints.end()) return std::nullopt;
    return it->second;
}

int Appearance::tintCount() {
    auto& r = appearanceRegistry();
    std::lock_guard lock(r.mutex);
    return static_cast<int>(r.tints.size());
}

void Appearance::reset() {
    auto& r = appearanceRegistry();
    std::lock_guard lock(r.mutex);
    r.titles.clear();
    r.tints.clear();
}

}  // namespace platform
