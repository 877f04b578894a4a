#include "platform/NotificationCenter.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/RunLoop.hpp"

namespace platform {

namespace {

struct Observer {
    ObserverToken token;
    std::string name;      // empty: every name
    const void* object;    // null: any sender
    const void* owner;
    std::function<void(const Notification&)> callback;
    // Guarded by the centre's mutex.
    bool removed = false;
    std::vector<std::thread::id> callers;   // threads inside the callback now

    bool matches(const Notification& n) const {
        return (name.empty() || name == n.name) && (object == nullptr || object == n.object);
    }
};

}  // namespace

class NotificationCenter::Impl {
public:
    std::mutex mutex;
    std::vector<std::shared_ptr<Observer>> observers;   // in the order added
    ObserverToken nextToken = 1;

    std::condition_variable callsEnded;

    // Drops the matching observers. A post already under way skips them, and
    // removal waits until calls of them on other threads have returned, so that
    // whatever a callback uses may go away once its observer is removed. (A
    // callback removing itself, or one running further up the same thread,
    // is not waited for.) Callbacks are released when the last post holding
    // them ends.
    template <class Pred>
    void removeIf(Pred pred) {
        std::vector<std::shared_ptr<Observer>> dropped;
        std::unique_lock<std::mutex> lock(mutex);
        auto it = std::stable_partition(observers.begin(), observers.end(),
                                        [&](const std::shared_ptr<Observer>& o) { return !pred(*o); });
        for (auto i = it; i != observers.end(); ++i) {
            (*i)->removed = true;
            dropped.push_back(std::move(*i));
        }
        observers.erase(it, observers.end());
        const auto self = std::this_thread::get_id();
        callsEnded.wait(lock, [&] {
            for (const auto& o : dropped)
                for (auto id : o->callers)
                    if (id != self) return false;
            return true;
        });
        lock.unlock();
    }

    // Calls one observer unless it has been removed meanwhile.
    void deliver(Observer& o, const Notification& n) {
        const auto self = std::this_thread::get_id();
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (o.removed) return;
            o.callers.push_back(self);
        }
        struct CallEnd {
            Impl& center;
            Observer& o;
            std::thread::id self;
            ~CallEnd() {
                {
                    std::lock_guard<std::mutex> lock(center.mutex);
                    o.callers.erase(std::find(o.callers.begin(), o.callers.end(), self));
                }
                center.callsEnded.notify_all();
            }
        } end{*this, o, self};
        o.callback(n);
    }
};

NotificationCenter::NotificationCenter() : impl_(std::make_unique<Impl>()) {}

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter;   // never destroyed
    return *center;
}

ObserverToken NotificationCenter::addObserver(const std::string& name, const void* object,
                                              std::function<void(const Notification&)> callback,
                                              const void* owner) {
    if (!callback) return 0;
    auto o = std::make_shared<Observer>();
    o->name = name;
    o->object = object;
    o->owner = owner;
    o->callback = std::move(callback);
    std::lock_guard<std::mutex> lock(impl_->mutex);
    o->token = impl_->nextToken++;
    impl_->observers.push_back(std::move(o));
    return impl_->observers.back()->token;
}

void NotificationCenter::removeObserver(ObserverToken token) {
    if (token == 0) return;
    impl_->removeIf([&](const Observer& o) { return o.token == token; });
}

void NotificationCenter::removeObserver(const void* owner) {
    if (!owner) return;
    impl_->removeIf([&](const Observer& o) { return o.owner == owner; });
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name, const void* object) {
    if (!owner) return;
    impl_->removeIf([&](const Observer& o) {
        return o.owner == owner && (name.empty() || o.name == name) && (object == nullptr || o.object == object);
    });
}

void NotificationCenter::post(const Notification& n) {
    std::vector<std::shared_ptr<Observer>> snapshot;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        for (const auto& o : impl_->observers)
            if (o->matches(n)) snapshot.push_back(o);
    }
    for (const auto& o : snapshot) impl_->deliver(*o, n);
}

void NotificationCenter::post(const std::string& name, const void* object, Dictionary userInfo) {
    post(Notification{name, object, std::move(userInfo)});
}

void NotificationCenter::postOnMainThread(const std::string& name, const void* object, Dictionary userInfo) {
    postOnMainThread(Notification{name, object, std::move(userInfo)}, false);
}

void NotificationCenter::postOnMainThread(const Notification& n, bool waitUntilDone) {
    if (RunLoop::isMainThread()) {
        post(n);
        return;
    }
    RunLoop::main().performOnMain([this, n]() { post(n); }, waitUntilDone);
}

void NotificationCenter::reset() {
    impl_->removeIf([](const Observer&) { return true; });
}

// --- the idle queue -------------------------------------------------------------

class NotificationQueue::Impl {
public:
    std::mutex mutex;
    std::vector<Notification> pending;
    std::uint64_t scheduledFlush = 0;   // the flush waiting in the run loop's idle work; 0: none
    std::uint64_t nextFlush = 1;

    // Held by the queued flush: when the run loop drops it unrun (RunLoop::reset),
    // the next enqueue schedules a new one.
    struct Ticket {
        Ticket(Impl* q, std::uint64_t i) : queue(q), id(i) {}
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;
        Impl* const queue;
        const std::uint64_t id;
        ~Ticket() {
            std::lock_guard<std::mutex> lock(queue->mutex);
            if (queue->scheduledFlush == id) queue->scheduledFlush = 0;
        }
    };

    void flush(std::uint64_t id) {
        std::vector<Notification> batch;
        {
            std::lock_guard<std::mutex> lock(mutex);
            batch.swap(pending);
            if (scheduledFlush == id) scheduledFlush = 0;
        }
        for (const auto& n : batch) NotificationCenter::defaultCenter().post(n);
    }
};

NotificationQueue::NotificationQueue() : impl_(std::make_unique<Impl>()) {}

NotificationQueue& NotificationQueue::defaultQueue() {
    static NotificationQueue* queue = new NotificationQueue;   // never destroyed
    return *queue;
}

void NotificationQueue::enqueueWhenIdle(const Notification& n, bool coalesceByName) {
    std::shared_ptr<Impl::Ticket> ticket;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // With coalescing, a notification of this name already waiting stands for this one.
        bool waiting = false;
        if (coalesceByName)
            for (const auto& p : impl_->pending) waiting = waiting || p.name == n.name;
        if (!waiting) impl_->pending.push_back(n);
        if (impl_->scheduledFlush == 0) {
            impl_->scheduledFlush = impl_->nextFlush++;
            ticket = std::make_shared<Impl::Ticket>(impl_.get(), impl_->scheduledFlush);
        }
    }
    if (ticket) RunLoop::main().postWhenIdle([this, ticket]() { impl_->flush(ticket->id); });
}

void NotificationQueue::reset() {
    std::vector<Notification> dropped;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    dropped.swap(impl_->pending);
    impl_->scheduledFlush = 0;
}

}  // namespace platform
