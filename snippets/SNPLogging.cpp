/*
 * Decides whether chatty lines reach the console and writes the kit's lines there. Each switch is
 * cached in an optional on first use, under one mutex, and later questions are answered from that
 * cache until a setter or reset changes it. Failures bypass the switches.
 */
#include "snippets/SNPLogging.hpp"

#include "platform/Console.hpp"
#include "platform/PreferenceDomain.hpp"
#include "snippets/SNPText.hpp"

namespace {
const char* const kDomain = "com.snipora.snipora";
const char* const kEnabledKey = "SNPLogEnabled";
const char* const kChattyKey = "SNPLogChatty";
}  // namespace

SNPLogging& SNPLogging::logger() {
    // Never deleted, so logging still works while other static objects are being destroyed.
    static SNPLogging* shared = new SNPLogging();
    return *shared;
}

bool SNPLogging::readSwitch(std::optional<bool>& slot, const char* key) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!slot) {
        platform::Value v = platform::PreferenceDomain::valueForKey(kDomain, key);
        // A missing or wrongly typed preference is cached as off, so it is not looked up again.
        slot = (v.isNumber() || v.isString()) && v.boolValue();
    }
    return *slot;
}

bool SNPLogging::loggingEnabled() { return readSwitch(enabled_, kEnabledKey); }
bool SNPLogging::chattyLoggingEnabled() { return readSwitch(chatty_, kChattyKey); }

void SNPLogging::setLoggingEnabled(bool enabled) {
    {
        // The lock covers the cached value only and is released before the preference is written.
        std::lock_guard<std::mutex> lock(mutex_);
        enabled_ = enabled;
    }
    platform::PreferenceDomain::setValueForKey(kDomain, kEnabledKey, platform::Value(enabled));
}

void SNPLogging::setChattyLoggingEnabled(bool enabled) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        chatty_ = enabled;
    }
    platform::PreferenceDomain::setValueForKey(kDomain, kChattyKey, platform::Value(enabled));
}

void SNPLogging::chatty(const std::string& text) {
    if (writesChatty()) platform::Console::writeLine(text);
}

// The chatty switch is consulted only when the first one is off.
bool SNPLogging::writesChatty() { return loggingEnabled() || chattyLoggingEnabled(); }

void SNPLogging::log(const std::string& text) { platform::Console::writeLine(text); }

void SNPLogging::logException(const char* pattern, const std::exception& e) {
    log(snptext::format(pattern, {"std::exception", e.what(), "(null)"}));
}

void SNPLogging::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    enabled_.reset();
    chatty_.reset();
}
