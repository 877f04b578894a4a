#include "platform/Thread.hpp"

#include <pthread.h>

#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Console.hpp"
#include "platform/RunLoop.hpp"

namespace platform {

struct WorkerThread::State {
    std::string name;
    double priority = 0.5;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    std::atomic<int> waitingOutside{0};   // WaitingOutside scopes open on it
    std::shared_ptr<State> waitingFor;      // the worker its WaitingFor names (under the registry's lock)
    std::thread::id id;
    std::mutex joinMutex;   // one joiner at a time
    std::thread thread;
};

namespace {

// Every worker started and not yet joined (with its full name).
struct ThreadRegistry {
    std::mutex mutex;
    std::vector<std::shared_ptr<WorkerThread::State>> workers;
};

ThreadRegistry& threadRegistry() {
    static ThreadRegistry* r = new ThreadRegistry;   // never destroyed
    return *r;
}

thread_local WorkerThread::State* tCurrentWorker = nullptr;
// The full name of the calling thread; per thread, so that a thread id reused
// by a later thread never inherits an old name.
thread_local std::string tName;
thread_local bool tNamed = false;

// Joins one worker unless it is the calling thread; drops it from the registry once joined.
void joinState(const std::shared_ptr<WorkerThread::State>& s) {
    if (s->id == std::this_thread::get_id()) return;
    {
        std::lock_guard<std::mutex> lock(s->joinMutex);
        if (s->thread.joinable()) s->thread.join();
    }
    auto& r = threadRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::erase(r.workers, s);
}

// Joins the workers that have already finished, so that threads started and
// never joined (the fire-and-forget kind) do not pile up.
void reapFinished() {
    std::vector<std::shared_ptr<WorkerThread::State>> done;
    {
        auto& r = threadRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        for (const auto& s : r.workers)
            if (s->finished.load()) done.push_back(s);
    }
    for (const auto& s : done) joinState(s);
}

}  // namespace

std::string shortThreadName(const std::string& name) {
    constexpr std::size_t kMax = 15;
    if (name.size() <= kMax) return name;
    // Reverse-domain names ("com.plinkora.sync.everything"): the longest tail
    // of whole components that fits ("sync.everything").
    for (std::size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1)) {
        if (name.size() - dot - 1 <= kMax && dot + 1 < name.size()) return name.substr(dot + 1);
    }
    // Otherwise the last 15 bytes, starting on a whole UTF-8 character.
    std::size_t start = name.size() - kMax;
    while (start < name.size() && (static_cast<unsigned char>(name[start]) & 0xC0) == 0x80) ++start;
    return name.substr(start);
}

void setCurrentThreadName(const std::string& name) {
    tName = name;
    tNamed = true;
    pthread_setname_np(pthread_self(), shortThreadName(name).c_str());
}

const sigset_t& terminalSignals() {
    static const sigset_t signals = [] {
        sigset_t s;
        sigemptyset(&s);
        for (int signal : {SIGINT, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH, SIGHUP, SIGTERM}) sigaddset(&s, signal);
        return s;
    }();
    return signals;
}

void withTerminalSignalsBlocked(const std::function<void()>& make) {
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &terminalSignals(), &before);
    struct Restore {
        const sigset_t& mask;
        ~Restore() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{before};
    make();
}

std::shared_ptr<WorkerThread> WorkerThread::start(std::string name, std::function<void()> body,
                                                  double priority) {
    reapFinished();
    auto s = std::make_shared<State>();
    s->name = std::move(name);
    s->priority = priority;
    auto& r = threadRegistry();
    {
        // Registered (and its id known) before anyone can look for it.
        std::lock_guard<std::mutex> lock(r.mutex);
        r.workers.push_back(s);
        auto run = [s, body = std::move(body)]() mutable {
            tCurrentWorker = s.get();
            setCurrentThreadName(s->name);
            try {
                if (body) body();
            } catch (const std::exception& e) {
                Console::writeLine("Thread " + s->name + " ended by an exception: " + e.what());
            } catch (...) {
                Console::writeLine("Thread " + s->name + " ended by an exception");
            }
            body = nullptr;   // release what the body holds while still on this thread
            tCurrentWorker = nullptr;
            s->finished.store(true);
        };
        withTerminalSignalsBlocked([&] { s->thread = std::thread(std::move(run)); });
        s->id = s->thread.get_id();
    }
    return std::make_shared<WorkerThread>(s);
}

const std::string& WorkerThread::name() const { return s_->name; }

void WorkerThread::cancel() { s_->cancelled.store(true); }

bool WorkerThread::isCancelled() const { return s_->cancelled.load(); }

bool WorkerThread::isFinished() const { return s_->finished.load(); }

void WorkerThread::join() { joinState(s_); }

std::string WorkerThread::currentName() {
    if (tNamed) return tName;
    return RunLoop::isMainThread() ? "main" : "";
}

bool WorkerThread::currentIsCancelled() {
    return tCurrentWorker && tCurrentWorker->cancelled.load();
}

namespace {

// The cancelAndJoinAll calls under way (on any thread).
std::atomic<int> gStoppingAll{0};

}  // namespace

bool WorkerThread::stoppingAll() { return gStoppingAll.load() > 0; }

void WorkerThread::cancelAndJoinAll() {
    gStoppingAll.fetch_add(1);
    struct Stopped {
        ~Stopped() { gStoppingAll.fetch_sub(1); }
    } stopped;
    const bool onMain = RunLoop::isMainThread();
    // The main thread joins here instead of running its loop: workers waiting
    // for it in performOnMain must not wait for ever.
    if (onMain) RunLoop::setWorkersStopping(true);
    for (;;) {
        std::vector<std::shared_ptr<State>> all;
        {
            auto& r = threadRegistry();
            std::lock_guard<std::mutex> lock(r.mutex);
            for (const auto& s : r.workers)
                if (s->id != std::this_thread::get_id()) all.push_back(s);
        }
        if (all.empty()) break;   // workers may start workers while they stop: look again
        for (const auto& s : all) s->cancelled.store(true);
        for (const auto& s : all) joinState(s);
    }
    if (onMain) RunLoop::setWorkersStopping(false);
}

namespace {

// Whether a running worker waits outside: itself, or through the workers it
// waits for, one after another (a chain longer than any the application
// makes, or a ring, counts as busy). Under the registry's lock.
bool waitsOutside(const WorkerThread::State& worker) {
    constexpr int kLongestChain = 16;
    const WorkerThread::State* at = &worker;
    for (int hop = 0; at && hop < kLongestChain; ++hop) {
        if (hop > 0 && at->finished.load()) return false;
        if (at->waitingOutside.load() > 0) return true;
        at = at->waitingFor.get();
    }
    return false;
}

// The workers whose body still runs; with `busyOnly` those waiting outside are left out.
std::size_t countRunning(bool busyOnly) {
    auto& r = threadRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::size_t n = 0;
    for (const auto& s : r.workers)
        if (!s->finished.load() && !(busyOnly && waitsOutside(*s))) ++n;
    return n;
}

}  // namespace

std::size_t WorkerThread::runningCount() { return countRunning(false); }

std::size_t WorkerThread::busyCount() { return countRunning(true); }

WorkerThread::WaitingOutside::WaitingOutside() : worker_(tCurrentWorker) {
    if (worker_) worker_->waitingOutside.fetch_add(1);
}

WorkerThread::WaitingOutside::~WaitingOutside() {
    if (worker_) worker_->waitingOutside.fetch_sub(1);
}

WorkerThread::WaitingFor::WaitingFor() : worker_(tCurrentWorker) {
    if (!worker_) return;
    auto& r = threadRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    outer_ = std::exchange(worker_->waitingFor, nullptr);
}

WorkerThread::WaitingFor::~WaitingFor() {
    if (!worker_) return;
    auto& r = threadRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    worker_->waitingFor = std::move(outer_);
}

void WorkerThread::WaitingFor::set(const std::shared_ptr<WorkerThread>& other) {
    if (!worker_) return;
    auto& r = threadRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    worker_->waitingFor = other ? other->s_ : nullptr;
}

std::shared_ptr<WorkerThread> WorkerThread::current() {
    if (!tCurrentWorker) return nullptr;
    // A running worker is registered until it has been joined.
    auto& r = threadRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const auto& s : r.workers)
        if (s.get() == tCurrentWorker) return std::make_shared<WorkerThread>(s);
    return nullptr;
}

}  // namespace platform
