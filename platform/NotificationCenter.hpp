#pragma once
// Notifications by name: observers registered by name and object, removed
// by token or by owner; posting is synchronous on the posting thread.

#include <functional>
#include <memory>
#include <string>

#include "platform/Value.hpp"

namespace platform {

struct Notification {
    std::string name;
    const void* object = nullptr;   // the sender, compared by identity; may be null
    Dictionary userInfo;
};

using ObserverToken = std::uint64_t;

class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();

    // Observes `name` (empty: every name) from `object` (null: any sender).
    // `owner` (optional) lets removeObserver(owner) drop all of an owner's observations.
    // Removal takes effect at once: a post under way skips a removed observer
    // not yet called, and removal waits until calls of it running on other
    // threads have returned (so a callback must not wait for the thread that
    // may remove it). An empty name or null object in the owner form matches any.
    ObserverToken addObserver(const std::string& name, const void* object,
                              std::function<void(const Notification&)> callback,
                              const void* owner = nullptr);
    void removeObserver(ObserverToken token);
    void removeObserver(const void* owner);
    void removeObserver(const void* owner, const std::string& name, const void* object = nullptr);

    // Delivers at once, on the calling thread, to the observers registered now.
    void post(const Notification& n);
    void post(const std::string& name, const void* object = nullptr, Dictionary userInfo = {});

    // On the main thread: posts at once. Elsewhere: the post is performed on
    // the main thread without waiting.
    void postOnMainThread(const std::string& name, const void* object = nullptr, Dictionary userInfo = {});
    // The same for a whole notification; with waitUntilDone a caller off the
    // main thread returns once the observers have run (see RunLoop::performOnMain).
    void postOnMainThread(const Notification& n, bool waitUntilDone);

    // Drops every observer (tests).
    void reset();

    class Impl;

private:
    NotificationCenter();
    std::unique_ptr<Impl> impl_;
};

// Posts when the main run loop is next idle; posts of one name waiting in the
// queue are coalesced into one (the first one queued is the one posted).
class NotificationQueue {
public:
    static NotificationQueue& defaultQueue();
    void enqueueWhenIdle(const Notification& n, bool coalesceByName = true);
    void reset();

    class Impl;

private:
    NotificationQueue();
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
