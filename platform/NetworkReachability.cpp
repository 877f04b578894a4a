/*
 * Answers whether a target can be reached, either from the state of the machine's network
 * interfaces or from simulated values shared by the whole process. Each handle owns a State, and
 * the simulation keeps weak references to these so that simulateFlags() can find the live ones.
 * That call starts the reports, for handles with both a callback and a non-empty queue label. The
 * reports of one handle form a chain of threads, each joining the one before it.
 */
#include "platform/NetworkReachability.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/Thread.hpp"

namespace platform {

struct NetworkReachability::State {
    bool loopbackTarget = false;
    std::mutex mutex;
    std::function<void(std::uint32_t)> callback;
    std::string queueLabel;
    std::shared_ptr<WorkerThread> lastReport;   // reports run one after another
};

namespace {

struct Simulation {
    std::mutex mutex;
    // Unset means the interfaces answer; a set value of 0 is still an answer, with no flag raised.
    std::optional<std::uint32_t> flags;
    bool readFailure = false;
    std::vector<std::weak_ptr<NetworkReachability::State>> handles;
};

Simulation& simulation() {
    static Simulation* s = new Simulation;   // never destroyed
    return *s;
}

bool isLoopbackName(const std::string& host) {
    if (host == "localhost" || host == "::1" || host == "[::1]") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    return false;
}

// The flags the interfaces give: reachable when a suitable interface is up and running.
std::uint32_t interfaceFlags(bool loopbackTarget) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return 0;
    bool found = false;
    for (ifaddrs* i = list; i && !found; i = i->ifa_next) {
        // getifaddrs may list an interface without an address, so the pointer is checked before
        // its family is read.
        if (!i->ifa_addr) continue;
        int family = i->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        unsigned flags = i->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_RUNNING)) continue;
        // The cast matters: the masked value is a bit, not 1, and would not compare equal to true.
        // A loopback target accepts only loopback interfaces, any other target only the rest.
        if (static_cast<bool>(flags & IFF_LOOPBACK) == loopbackTarget) found = true;
    }
    freeifaddrs(list);
    if (!found) return 0;
    std::uint32_t result = kReachabilityFlagReachable;
    // A loopback target thus gets 0x30002: bits 1, 16 and 17.
    if (loopbackTarget) result |= kReachabilityFlagIsLocalAddress | kReachabilityFlagIsDirect;
    return result;
}

}  // namespace

NetworkReachability::NetworkReachability(std::shared_ptr<State> state) : s_(std::move(state)) {
    auto& sim = simulation();
    std::lock_guard<std::mutex> lock(sim.mutex);
    // Entries of destroyed handles are dropped here, so the list does not grow with every handle
    // ever made.
    std::erase_if(sim.handles, [](const auto& w) { return w.expired(); });
    sim.handles.push_back(s_);
}

NetworkReachability::~NetworkReachability() { setDispatchQueue(""); }

std::shared_ptr<NetworkReachability> NetworkReachability::createWithName(const std::string& hostName) {
    if (hostName.empty()) return nullptr;
    auto state = std::make_shared<State>();
    // The name is judged by its spelling alone; nothing is resolved.
    state->loopbackTarget = isLoopbackName(hostName);
    return std::shared_ptr<NetworkReachability>(new NetworkReachability(state));
}

std::shared_ptr<NetworkReachability> NetworkReachability::createWithAddress(const struct sockaddr* address) {
    if (!address) return nullptr;
    auto state = std::make_shared<State>();
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        state->loopbackTarget = (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    } else if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        state->loopbackTarget = IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
    } else {
        return nullptr;
    }
    return std::shared_ptr<NetworkReachability>(new NetworkReachability(state));
}

bool NetworkReachability::getFlags(std::uint32_t& flags) const {
    {
        auto& sim = simulation();
        std::lock_guard<std::mutex> lock(sim.mutex);
        // A simulated failure wins over simulated flags and leaves the caller's variable as it
        // was.
        if (sim.readFailure) return false;
        if (sim.flags) {
            flags = *sim.flags;
            return true;
        }
    }
    flags = interfaceFlags(s_->loopbackTarget);
    return true;
}

bool NetworkReachability::setCallback(std::function<void(std::uint32_t)> callback) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->callback = std::move(callback);
    return true;
}

bool NetworkReachability::setDispatchQueue(const std::string& queueLabel) {
    std::shared_ptr<WorkerThread> running;
    {
        std::lock_guard<std::mutex> lock(s_->mutex);
        s_->queueLabel = queueLabel;
        if (queueLabel.empty()) running = std::move(s_->lastReport);
    }
    // Joined outside the lock, since a running callback may call setCallback() on this handle and
    // needs the mutex. The label was cleared under that mutex, so no new report can start, and
    // joining the last thread waits for the whole chain.
    if (running) running->join();
    return true;
}

void NetworkReachability::simulateFlags(std::optional<std::uint32_t> flags) {
    std::vector<std::shared_ptr<State>> listeners;
    {
        auto& sim = simulation();
        std::lock_guard<std::mutex> lock(sim.mutex);
        sim.flags = flags;
        for (const auto& w : sim.handles)
            if (auto s = w.lock()) listeners.push_back(std::move(s));
    }
    // The simulation's mutex is released by now, so it is never held together with a State's. The
    // shared pointers keep each State alive even if its handle goes meanwhile.
    for (const auto& s : listeners) {
        std::lock_guard<std::mutex> lock(s->mutex);
        if (!s->callback || s->queueLabel.empty()) continue;
        std::uint32_t reported = flags ? *flags : interfaceFlags(s->loopbackTarget);
        auto previous = s->lastReport;
        // The report gets its own copy, so a later setCallback() does not change reports already
        // started.
        auto callback = s->callback;
        s->lastReport = WorkerThread::start(s->queueLabel, [previous, callback, reported] {
            if (previous) previous->join();
            callback(reported);
        });
    }
}

void NetworkReachability::simulateReadFailure(bool failing) {
    auto& sim = simulation();
    std::lock_guard<std::mutex> lock(sim.mutex);
    sim.readFailure = failing;
}

void NetworkReachability::resetSimulation() {
    auto& sim = simulation();
    std::lock_guard<std::mutex> lock(sim.mutex);
    // Unlike simulateFlags() with no value, this tells no handle of the change.
    sim.flags.reset();
    sim.readFailure = false;
}

}  // namespace platform
