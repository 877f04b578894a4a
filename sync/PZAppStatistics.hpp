#pragma once
// The weekly usage report: a snapshot of how the application is set up and
// used (33 text values from the preferences, the database and the device),
// sent at most once every 7 days as one multipart form POST to
// /private/stats.php on the service's host. It carries no e-mail address,
// password, session key or passcode: only the user id, counts, choices and
// the installation's identifier with a salted hash of it.
//
// sendStatistics starts the worker "com.plinkora.statistics"; the report and
// every value operation may run on any thread (preferences and database are
// read under their own locks).

#include <string>

#include "platform/Value.hpp"

class PZAppStatistics {
public:
    PZAppStatistics() = delete;

    // The fixed salt of the device hash (not a secret: it only keeps the hash
    // apart from other hashes of the same identifier).
    static constexpr const char* kDeviceHashSalt = "qorvexlimbatune";
    // Seconds between two reports.
    static constexpr double kReportInterval = 604800.0;
    static constexpr const char* kStatisticsPath = "/private/stats.php";
    static constexpr const char* kThreadName = "com.plinkora.statistics";

    // Starts the report on a worker of its own and returns.
    static void sendStatistics();
    // The report: when the service's host is reachable and no next date is
    // set or it has passed, posts the values and moves the next date 7 days
    // on (whatever the reply; nothing is retried). An unreachable host
    // leaves the next date as it is.
    static void sendStatisticsThearded();
    // "https://" + the service's host (and port) + "/private/stats.php".
    static std::string statisticsURL();

    // The 33 values by key.
    static platform::Dictionary applicationStatistics();

    // The task fields in use: the stored field order first, then the fields
    // shown by their own switches, by English name, joined by ",".
    static std::string FieldsUsed();
    static std::string PlinkoraAccount();
    static std::string Alarms();
    static std::string LocationAlerts();
    static std::string DateOfFirstUse();
    static std::string NumberOfTimesUsed();
    static std::string NumberOfTasks();
    static std::string Location();
    static std::string LocationDistance();
    static std::string LocationSensitivity();
    static std::string NumberOfNotebooks();
    static std::string Language();
    static std::string PasscodeEnabled();
    static std::string StartPage();
    static std::string ApplicationBadge();
    static std::string RemoteBadges();
    static std::string SyncOnStart();
    static std::string SyncOnEdit();
    static std::string SyncTimezone();
    static std::string ShowMoreDetailsPreference();
    static std::string BiggerFontsPreference();
    static std::string LockRotationPreference();
    static std::string DualListCountsPref();
    static std::string MultilineTitlesPref();
    static std::string ListDividers();
    static std::string PrimarySort();
    // MD5 of the installation identifier followed by the salt, lower case.
    static std::string Hash();
    static std::string hardwareModelNumber();
    static std::string appVersion();
    static std::string iOSVersion();
    static std::string alarmSound();
    static std::string locationAlarmSound();

    // The MD5 digest of the text's UTF-8 bytes, 32 upper-case hexadecimal digits.
    static std::string MD5(const std::string& text);
    // The system value of that name: "hw.machine" is the device's hardware
    // code; any other name gives "".
    static std::string getSysInfoByName(const std::string& name);
};
