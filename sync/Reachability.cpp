/*
 * Turns the flag bits of a platform reachability handle into yes/no answers, a status and display
 * strings. The query methods read the flags afresh on each call, while reachabilityChanged works
 * from the flags the platform hands to the callback. startNotifier registers that callback and
 * makes the object hold a reference to itself; stopNotifier undoes both, so a started object lives
 * until it is stopped.
 */
#include "sync/Reachability.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>

#include "platform/Console.hpp"
#include "platform/NotificationCenter.hpp"
#include "shell/PZLocalization.hpp"

namespace {
// Passes a missing handle on as a null object, so the factories never build a Reachability without
// a handle, which the query methods dereference unchecked.
std::shared_ptr<Reachability> wrap(std::shared_ptr<platform::NetworkReachability> ref) {
    if (!ref) return nullptr;
    return std::make_shared<Reachability>(std::move(ref));
}

std::shared_ptr<Reachability> forIPv4(const char* address) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = 0;
    // Writes the address in network byte order, as sockaddr_in expects.
    inet_pton(AF_INET, address, &a.sin_addr);
    return Reachability::reachabilityWithAddress(reinterpret_cast<const sockaddr*>(&a));
}
}  // namespace

Reachability::Reachability(std::shared_ptr<platform::NetworkReachability> reachabilityRef)
    : reachabilityRef_(std::move(reachabilityRef)) {}

Reachability::~Reachability() { stopNotifier(); }

std::shared_ptr<Reachability> Reachability::reachabilityWithHostname(const std::string& hostName) {
    return wrap(platform::NetworkReachability::createWithName(hostName));
}
std::shared_ptr<Reachability> Reachability::reachabilityWithHostName(const std::string& hostName) {
    return reachabilityWithHostname(hostName);
}
std::shared_ptr<Reachability> Reachability::reachabilityWithAddress(const struct sockaddr* address) {
    return wrap(platform::NetworkReachability::createWithAddress(address));
}
std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection() { return forIPv4("0.0.0.0"); }
std::shared_ptr<Reachability> Reachability::reachabilityForLocalWiFi() { return forIPv4("169.254.0.0"); }

bool Reachability::startNotifier() {
    // Needs an object already owned by a shared_ptr, else shared_from_this throws. The callback
    // below captures a bare this, and this self-reference keeps that pointer valid while the
    // notifier runs.
    reachabilityObject_ = shared_from_this();
    bool ok = true;
    if (!reachabilityRef_->setCallback([this](std::uint32_t flags) { reachabilityChanged(flags); })) {
        platform::Console::writeLine("SCNetworkReachabilitySetCallback() failed: could not register");
        ok = false;
    } else if (!reachabilityRef_->setDispatchQueue(kQueueLabel)) {
        platform::Console::writeLine("SCNetworkReachabilitySetDispatchQueue() failed: could not set the queue");
        // The callback was already registered when the queue failed, so it is taken back before
        // reporting failure.
        reachabilityRef_->setCallback(nullptr);
        ok = false;
    }
    if (ok) {
        notifierQueue_ = true;
        return true;
    }
    // Empties the member first and drops the self-reference only on return, after the last use of
    // the object.
    auto keep = std::move(reachabilityObject_);
    return false;
}

void Reachability::stopNotifier() {
    if (!reachabilityRef_) return;
    reachabilityRef_->setCallback(nullptr);
    // Reset here so that a second stop, such as the one from the destructor, does not touch the
    // queue again.
    if (notifierQueue_) {
        reachabilityRef_->setDispatchQueue("");
        notifierQueue_ = false;
    }
    // May release the last reference: nothing of the object is used after this.
    auto keep = std::move(reachabilityObject_);
}

bool Reachability::readFlags(std::uint32_t& flags) const { return reachabilityRef_->getFlags(flags); }

// Reachable is required but not enough: Reachable with both TransientConnection and
// ConnectionRequired is refused, while either of those two alone passes. A cellular link also
// needs reachableOnWWAN_.
bool Reachability::isReachableWithFlags(std::uint32_t f) const {
    if (!(f & platform::kReachabilityFlagReachable)) return false;
    if ((f & platform::kReachabilityFlagTransientConnection) && (f & platform::kReachabilityFlagConnectionRequired))
        return false;
    if ((f & platform::kReachabilityFlagIsWWAN) && !reachableOnWWAN_) return false;
    return true;
}

bool Reachability::isReachable() const {
    std::uint32_t f = 0;
    return readFlags(f) && isReachableWithFlags(f);
}

// Looks at the raw bits and ignores reachableOnWWAN_, so it can answer true where isReachable
// answers false.
bool Reachability::isReachableViaWWAN() const {
    std::uint32_t f = 0;
    return readFlags(f) && (f & platform::kReachabilityFlagReachable) && (f & platform::kReachabilityFlagIsWWAN);
}

bool Reachability::isReachableViaWiFi() const {
    std::uint32_t f = 0;
    return readFlags(f) && (f & platform::kReachabilityFlagReachable) && !(f & platform::kReachabilityFlagIsWWAN);
}

bool Reachability::isConnectionRequired() const {
    std::uint32_t f = 0;
    return readFlags(f) && (f & platform::kReachabilityFlagConnectionRequired);
}

// ConnectionRequired must be set together with at least one of OnTraffic and OnDemand; either of
// these without it gives false.
bool Reachability::isConnectionOnDemand() const {
    std::uint32_t f = 0;
    return readFlags(f) && (f & platform::kReachabilityFlagConnectionRequired) &&
           (f & (platform::kReachabilityFlagConnectionOnTraffic | platform::kReachabilityFlagConnectionOnDemand));
}

bool Reachability::isInterventionRequired() const {
    std::uint32_t f = 0;
    return readFlags(f) && (f & platform::kReachabilityFlagConnectionRequired) &&
           (f & platform::kReachabilityFlagInterventionRequired);
}

// isReachable comes first, so with reachableOnWWAN_ off a cellular link counts as NotReachable
// rather than ReachableViaWWAN.
Reachability::NetworkStatus Reachability::currentReachabilityStatus() const {
    if (!isReachable()) return NotReachable;
    return isReachableViaWiFi() ? ReachableViaWiFi : ReachableViaWWAN;
}

// A failed read looks the same as a read with no flags set; callers that must tell them apart need
// readFlags.
std::uint32_t Reachability::reachabilityFlags() const {
    std::uint32_t f = 0;
    return readFlags(f) ? f : 0;
}

std::string Reachability::currentReachabilityString() const {
    switch (currentReachabilityStatus()) {
        case ReachableViaWWAN: return PZLocalization::localizedString("Cellular");
        case ReachableViaWiFi: return PZLocalization::localizedString("WiFi");
        default: return PZLocalization::localizedString("No Connection");
    }
}

// Reachable, IsWWAN and TransientConnection together give "WR -t-----"; Reachable alone gives "-R
// -------".
std::string Reachability::currentReachabilityFlags() const {
    std::uint32_t f = reachabilityFlags();
    auto c = [f](std::uint32_t bit, char on) { return (f & bit) ? on : '-'; };
    using namespace platform;
    std::string out;
    out += c(kReachabilityFlagIsWWAN, 'W');
    out += c(kReachabilityFlagReachable, 'R');
    out += ' ';
    out += c(kReachabilityFlagConnectionRequired, 'c');
    out += c(kReachabilityFlagTransientConnection, 't');
    out += c(kReachabilityFlagInterventionRequired, 'i');
    out += c(kReachabilityFlagConnectionOnTraffic, 'C');
    out += c(kReachabilityFlagConnectionOnDemand, 'D');
    out += c(kReachabilityFlagIsLocalAddress, 'l');
    out += c(kReachabilityFlagIsDirect, 'd');
    return out;
}

// Judges the flags it is given by the same rule as isReachable, including reachableOnWWAN_. The
// block runs on the calling thread, and the notification is posted even when no block is set.
void Reachability::reachabilityChanged(std::uint32_t flags) {
    if (isReachableWithFlags(flags)) {
        if (reachableBlock_) reachableBlock_(*this);
    } else if (unreachableBlock_) {
        unreachableBlock_(*this);
    }
    platform::NotificationCenter::defaultCenter().postOnMainThread(kReachabilityChangedNotification, this);
}

std::string Reachability::description() const {
    // Even a 64-bit address needs only 35 bytes here, counting the closing zero.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "<Reachability: %#zx>", reinterpret_cast<std::size_t>(this));
    return buffer;
}
