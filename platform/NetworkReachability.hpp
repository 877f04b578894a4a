#pragma once
// Network reachability of a host name or a socket address: the current
// flags, and change reports on a serial queue of the caller's label.
//
// On Linux the flags are worked out from the network interfaces: a target
// counts as reachable when an interface other than the loopback one is up
// and running with an address (or, for a loopback target, when the loopback
// interface is up). There is no cellular network and no connection on demand.
// Tests switch the answer for every target with simulateFlags(); a change of
// the simulated flags is reported to every handle whose notifier runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct sockaddr;

namespace platform {

enum ReachabilityFlags : std::uint32_t {
    kReachabilityFlagTransientConnection = 1u << 0,
    kReachabilityFlagReachable = 1u << 1,
    kReachabilityFlagConnectionRequired = 1u << 2,
    kReachabilityFlagConnectionOnTraffic = 1u << 3,
    kReachabilityFlagInterventionRequired = 1u << 4,
    kReachabilityFlagConnectionOnDemand = 1u << 5,
    kReachabilityFlagIsLocalAddress = 1u << 16,
    kReachabilityFlagIsDirect = 1u << 17,
    kReachabilityFlagIsWWAN = 1u << 18,
};

class NetworkReachability {
public:
    // A handle for a host name; null for an empty name.
    static std::shared_ptr<NetworkReachability> createWithName(const std::string& hostName);
    // A handle for an IPv4 or IPv6 socket address; null for another family or a null address.
    static std::shared_ptr<NetworkReachability> createWithAddress(const struct sockaddr* address);

    ~NetworkReachability();
    NetworkReachability(const NetworkReachability&) = delete;
    NetworkReachability& operator=(const NetworkReachability&) = delete;

    // The current flags; false (flags untouched) when they cannot be read.
    bool getFlags(std::uint32_t& flags) const;

    // The change report; an empty function unregisters it. True on success.
    bool setCallback(std::function<void(std::uint32_t flags)> callback);
    // Reports run, one at a time, on a worker thread named `queueLabel`; an
    // empty label stops the reports (waiting for one that is running). True on success.
    bool setDispatchQueue(const std::string& queueLabel);

    // ---- tests ----
    // Every target answers these flags from now on; none goes back to the interfaces.
    // Handles whose notifier runs are told of the change.
    static void simulateFlags(std::optional<std::uint32_t> flags);
    // The next flag reads fail (answer false) while set.
    static void simulateReadFailure(bool failing);
    // Back to the interfaces, reads succeeding.
    static void resetSimulation();

    struct State;

private:
    explicit NetworkReachability(std::shared_ptr<State> state);
    std::shared_ptr<State> s_;
};

}  // namespace platform
