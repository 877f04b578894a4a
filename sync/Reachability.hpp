#pragma once
// Whether a host or an address can be reached now, and how (Wi-Fi or
// cellular), over the platform's network reachability; once the notifier
// runs, changes are reported through two blocks (on the serial queue
// "com.plinkora.reachability") and the notification
// kReachabilityChangedNotification (on the main thread).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/NetworkReachability.hpp"

inline constexpr const char* kReachabilityChangedNotification = "kReachabilityChangedNotification";

class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    enum NetworkStatus { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };
    using Block = std::function<void(Reachability&)>;

    // Each answers null when the platform gives no handle.
    static std::shared_ptr<Reachability> reachabilityWithHostname(const std::string& hostName);
    static std::shared_ptr<Reachability> reachabilityWithHostName(const std::string& hostName);
    static std::shared_ptr<Reachability> reachabilityWithAddress(const struct sockaddr* address);
    // 0.0.0.0: any route to the internet.
    static std::shared_ptr<Reachability> reachabilityForInternetConnection();
    // 169.254.0.0: the link-local network.
    static std::shared_ptr<Reachability> reachabilityForLocalWiFi();

    explicit Reachability(std::shared_ptr<platform::NetworkReachability> reachabilityRef);
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    bool startNotifier();
    void stopNotifier();

    bool isReachable() const;
    bool isReachableViaWWAN() const;
    bool isReachableViaWiFi() const;
    bool isConnectionRequired() const;
    bool connectionRequired() const { return isConnectionRequired(); }
    bool isConnectionOnDemand() const;
    bool isInterventionRequired() const;

    NetworkStatus currentReachabilityStatus() const;
    // The current flags; 0 when they cannot be read.
    std::uint32_t reachabilityFlags() const;
    // "Cellular", "WiFi" or "No Connection", translated.
    std::string currentReachabilityString() const;
    // Ten characters for debugging: "WR ctiCDld" with '-' for each clear flag.
    std::string currentReachabilityFlags() const;

    bool isReachableWithFlags(std::uint32_t flags) const;
    // Runs the matching block, then posts kReachabilityChangedNotification on the main thread.
    void reachabilityChanged(std::uint32_t flags);

    // "<Reachability: 0x...>"
    std::string description() const;

    bool reachableOnWWAN() const { return reachableOnWWAN_; }
    void setReachableOnWWAN(bool v) { reachableOnWWAN_ = v; }
    const Block& reachableBlock() const { return reachableBlock_; }
    void setReachableBlock(Block b) { reachableBlock_ = std::move(b); }
    const Block& unreachableBlock() const { return unreachableBlock_; }
    void setUnreachableBlock(Block b) { unreachableBlock_ = std::move(b); }
    const std::shared_ptr<platform::NetworkReachability>& reachabilityRef() const { return reachabilityRef_; }
    // Set while the notifier runs, so that the object lives as long as it listens.
    const std::shared_ptr<Reachability>& reachabilityObject() const { return reachabilityObject_; }

    static constexpr const char* kQueueLabel = "com.plinkora.reachability";

private:
    // The current flags; false when they cannot be read.
    bool readFlags(std::uint32_t& flags) const;

    std::shared_ptr<platform::NetworkReachability> reachabilityRef_;
    bool notifierQueue_ = false;   // the serial queue is set up
    bool reachableOnWWAN_ = true;
    Block reachableBlock_;
    Block unreachableBlock_;
    std::shared_ptr<Reachability> reachabilityObject_;
};
