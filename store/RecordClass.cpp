/*
 * Keeps one process-wide map from class names to record classes, and answers property and kind
 * questions by walking from a class up through its bases. Constructing a RecordClass enters it in
 * the map.
 */
#include "store/RecordClass.hpp"

#include <mutex>

namespace {

struct Registry {
    std::mutex lock;
    std::map<std::string, const RecordClass*> classes;
};

Registry& registry() {
    // Made on first use, so classes described during static initialization can register in
    // whatever order their files start.
    static Registry* shared = new Registry();   // never destroyed
    return *shared;
}

}  // namespace

RecordClass::RecordClass(std::string name, const RecordClass* base, Factory factory,
                         std::vector<RecordProperty> properties)
    : name_(std::move(name)), base_(base), factory_(std::move(factory)) {
    for (auto& property : properties) {
        std::string key = property.name();
        properties_.insert_or_assign(std::move(key), std::move(property));
    }
    Registry& shared = registry();
    std::lock_guard<std::mutex> guard(shared.lock);
    // The map holds a bare pointer, so a registered class must never be destroyed; a later class
    // of the same name takes its place.
    shared.classes[name_] = this;
}

const RecordProperty* RecordClass::property(const std::string& name) const {
    for (const RecordClass* cls = this; cls; cls = cls->base_) {
        auto it = cls->properties_.find(name);
        if (it != cls->properties_.end()) return &it->second;
    }
    return nullptr;
}

bool RecordClass::isKindOf(const RecordClass& other) const {
    for (const RecordClass* cls = this; cls; cls = cls->base_) {
        if (cls == &other) return true;
    }
    return false;
}

const RecordClass* RecordClass::named(const std::string& name) {
    Registry& shared = registry();
    std::lock_guard<std::mutex> guard(shared.lock);
    auto it = shared.classes.find(name);
    return it == shared.classes.end() ? nullptr : it->second;
}
