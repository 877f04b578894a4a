/*
 * Describes three test record classes to the record layer as tables of named properties, each
 * bound to a member field. Widget's priority goes through its setter instead of straight to the
 * field, so that setter can clamp the value and also observe which thread it runs on. What it
 * observes lives in file-level state shared by all widgets, which the static functions read or
 * set.
 */
#include "Widget.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include "platform/Thread.hpp"

namespace {
// Guards priorityThread only; the two counters below are atomic and are used without it.
std::mutex threadNameLock;
std::string priorityThread;
std::atomic<int> setOnHydrationThread{0};
std::atomic<int> hydrationLinger{0};
}  // namespace

const RecordClass& Widget::recordClass() {
    // A function-local static is built once, on the first call, even when several threads arrive
    // together.
    static const RecordClass cls(
        "Widget", &TitledModelObject::recordClass(), [] { return std::make_shared<Widget>(); },
        {
            RecordProperty::column("note", &Widget::note_, "note"),
            RecordProperty::custom("priority", &Widget::priority_, &Widget::setPriority),
            RecordProperty::column("rating", &Widget::rating_, "rating"),
            RecordProperty::column("starred", &Widget::starred_, "starred"),
            RecordProperty::column("duedate", &Widget::duedate_, "duedate"),
            RecordProperty::column("startdate", &Widget::startdate_, "startdate"),
            RecordProperty::column("ownerID", &Widget::ownerID_, "owner_id"),
            RecordProperty::column("code", &Widget::code_, "code"),
            RecordProperty::transient("sortGroup1", &Widget::sortGroup1_),
            RecordProperty::transient("group1SortValue", &Widget::group1SortValue_),
        });
    return cls;
}

void Widget::setPriority(std::int32_t v) {
    const std::string thread = platform::WorkerThread::currentName();
    {
        // Held just for the assignment, so the wait below never blocks lastPriorityThread() or a
        // setter on another thread.
        std::lock_guard<std::mutex> guard(threadNameLock);
        priorityThread = thread;
    }
    if (thread == "com.plinkora.caching.table") {
        ++setOnHydrationThread;
        // Spins instead of sleeping, keeping this thread inside the setter before the field is
        // changed; 0 skips the wait.
        if (const int linger = hydrationLinger.load()) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(linger);
            while (std::chrono::steady_clock::now() < until) {
            }
        }
    }
    // Out-of-range values are pulled to the nearest bound: 7 is stored as 3, -5 as -1.
    setColumnField(priority_, std::clamp(v, -1, 3), "priority");
}

std::string Widget::lastPriorityThread() {
    std::lock_guard<std::mutex> guard(threadNameLock);
    return priorityThread;
}

int Widget::prioritiesSetOnHydrationThread() { return setOnHydrationThread.load(); }

void Widget::setHydrationLinger(int microseconds) { hydrationLinger = microseconds; }

void Widget::updateCalculatedFields(const DBModelObject& other) {
    // The cast is unchecked, so the caller must pass a Widget.
    const auto& widget = static_cast<const Widget&>(other);
    sortGroup1_ = widget.sortGroup1_;
    group1SortValue_ = widget.group1SortValue_;
}

const RecordClass& Memo::recordClass() {
    static const RecordClass cls("Memo", &DBModelObject::recordClass(), [] { return std::make_shared<Memo>(); },
                                 {RecordProperty::column("body", &Memo::body_, "body")});
    return cls;
}

const RecordClass& Gadget::recordClass() {
    static const RecordClass cls("Gadget", &DBModelObject::recordClass(), [] { return std::make_shared<Gadget>(); },
                                 {RecordProperty::column("type", &Gadget::type_, "type"),
                                  RecordProperty::column("pk", &Gadget::pk_, "pk")});
    return cls;
}

namespace {
// Calls all three during static initialization; the comma operator discards each result and leaves
// true.
const bool widgetRegistered = (Widget::recordClass(), Memo::recordClass(), Gadget::recordClass(), true);
}
