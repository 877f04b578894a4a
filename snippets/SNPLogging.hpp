#pragma once
// The snippet kit's logging switches: the preferences "SNPLogEnabled" and
// "SNPLogChatty" of the domain "com.snipora.snipora", each read once per
// process and written back by its setter. Chatty lines go to the system log
// (the console) when either switch is on; the kit's failures always do.

#include <exception>
#include <mutex>
#include <optional>
#include <string>

class SNPLogging {
public:
    static SNPLogging& logger();

    bool loggingEnabled();
    bool chattyLoggingEnabled();
    void setLoggingEnabled(bool enabled);
    void setChattyLoggingEnabled(bool enabled);

    // A chatty line: written only when a switch is on.
    void chatty(const std::string& text);
    // Whether chatty lines are written (a line costly to make is made only then).
    bool writesChatty();
    // A failure of the kit: always written.
    static void log(const std::string& text);
    // A caught exception as the pattern's three "%@" (name, reason, details).
    static void logException(const char* pattern, const std::exception& e);

    // Forgets the switches read so far, so that the next question reads them again (tests).
    void reset();

private:
    SNPLogging() = default;
    bool readSwitch(std::optional<bool>& slot, const char* key);

    std::mutex mutex_;
    std::optional<bool> enabled_;
    std::optional<bool> chatty_;
};
