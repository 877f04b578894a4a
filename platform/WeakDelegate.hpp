#pragma once
// A delegate kept without keeping it alive, for what can outlive the screen
// that handed itself over (a sheet or popover still up after a link or a
// tab change replaced the screen under it). A delegate that is an Object
// owned by a shared_ptr when it is handed over is watched: once it has gone,
// lock() answers null and nothing is called. Any other delegate (one that
// lives as long as the process, one made on the stack) is answered as it was
// handed over, as a plain pointer would be; a screen that hands itself over
// before it is owned (from its constructor) must still take itself back in
// its destructor. Main thread only.

#include <memory>

#include "platform/View.hpp"

namespace platform {

// What every kind of delegate shares: watching the owner.
class DelegateWatch {
public:
    // Watches the object when a shared_ptr owns it now.
    void watch(const Object* object);
    // Whether the delegate is still there: always for one not watched; the
    // owner, kept while `keep` is held, for one watched.
    bool there(std::shared_ptr<Object>& keep) const;

private:
    std::weak_ptr<Object> owner_;
    bool watched_ = false;
};

template <class T>
class WeakDelegate {
public:
    WeakDelegate() = default;
    WeakDelegate(T* delegate) { reset(delegate); }   // NOLINT: set as a plain pointer is
    WeakDelegate& operator=(T* delegate) {
        reset(delegate);
        return *this;
    }

    void reset(T* delegate = nullptr) {
        delegate_ = delegate;
        watch_ = DelegateWatch();
        watch_.watch(dynamic_cast<const Object*>(delegate));
    }

    // The delegate, kept alive while the answer is held; null when none was
    // handed over or it has gone.
    std::shared_ptr<T> lock() const {
        std::shared_ptr<Object> keep;
        if (!delegate_ || !watch_.there(keep)) return nullptr;
        return std::shared_ptr<T>(std::move(keep), delegate_);   // an unwatched one is not counted
    }
    // The delegate while it is there, else null (to compare or hand on, not to keep).
    T* get() const { return lock().get(); }
    explicit operator bool() const { return get() != nullptr; }
    // Whether `delegate` is the one handed over, gone or not: for a screen's
    // destructor, which is no longer there to be watched, asking whether it
    // is the one named.
    bool is(const T* delegate) const { return delegate && delegate_ == delegate; }

private:
    T* delegate_ = nullptr;
    DelegateWatch watch_;
};

}  // namespace platform
