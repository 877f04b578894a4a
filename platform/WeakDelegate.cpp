/*
 * Remembers whether a delegate was owned when handed over, so that a lost owner means "gone" only
 * for one that was watched.
 */
#include "platform/WeakDelegate.hpp"

namespace platform {

void DelegateWatch::watch(const Object* object) {
    owner_.reset();
    watched_ = false;
    if (!object) return;
    owner_ = std::const_pointer_cast<Object>(object->weak_from_this().lock());
    watched_ = !owner_.expired();
}

bool DelegateWatch::there(std::shared_ptr<Object>& keep) const {
    if (!watched_) return true;
    keep = owner_.lock();
    return keep != nullptr;
}

}  // namespace platform
