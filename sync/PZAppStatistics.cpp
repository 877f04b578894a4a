#include "sync/PZAppStatistics.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "lists/FieldNames.hpp"
#include "platform/Clock.hpp"
#include "platform/Device.hpp"
#include "platform/Thread.hpp"
#include "shell/PZDevice.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/DBDatabase.hpp"
#include "sync/HTTPConnection.hpp"
#include "sync/Network.hpp"
#include "sync/PZHTTPRequest.hpp"

namespace {

std::string flag(bool on) { return on ? "1" : "0"; }

std::string decimal(long value) { return std::to_string(value); }

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string rowCount(const char* table) {
    DBTable* t = DBDatabase::sharedDB().tableWithName(table);
    return decimal(t ? static_cast<long>(t->countWithConditions("")) : 0);
}

std::string soundName(const std::optional<std::string>& sound) {
    return sound && !sound->empty() ? *sound : "NotSet";
}

}  // namespace

// ---- sending --------------------------------------------------------------------------------

void PZAppStatistics::sendStatistics() { platform::WorkerThread::start(kThreadName, [] { sendStatisticsThearded(); }); }

std::string PZAppStatistics::statisticsURL() {
    return "https://" + HTTPConnection::authorityOfURL(Network::serviceAddress()) + kStatisticsPath;
}

void PZAppStatistics::sendStatisticsThearded() {
    auto next = PZPrefs::nextSendStatisticsDate();
    // Asked without keeping the answer: the client's kept one belongs to the sync worker.
    if (!Network::isHostReachable()) return;
    if (next && next->secondsSince1970 > platform::Clock::shared().now()) return;
    PZFormDataRequest request(statisticsURL());
    for (const auto& [key, value] : applicationStatistics()) request.setPostValue(value.stringValue(), key);
    request.start();
    PZPrefs::calculateAndSaveNextSendStatisticsDate();
}

platform::Dictionary PZAppStatistics::applicationStatistics() {
    const std::pair<const char*, std::string (*)()> values[] = {
        {"nuid", PZDevice::uniqueIdentifier},
        {"fields", FieldsUsed},
        {"pzid", PlinkoraAccount},
        {"dalarm", Alarms},
        {"lalarm", LocationAlerts},
        {"first", DateOfFirstUse},
        {"uses", NumberOfTimesUsed},
        {"tasks", NumberOfTasks},
        {"gps", Location},
        {"radius", LocationDistance},
        {"sensitivity", LocationSensitivity},
        {"notes", NumberOfNotebooks},
        {"lang", Language},
        {"code", PasscodeEnabled},
        {"start", StartPage},
        {"badge", ApplicationBadge},
        {"rbadge", RemoteBadges},
        {"syncs", SyncOnStart},
        {"synce", SyncOnEdit},
        {"synct", SyncTimezone},
        {"p_dets", ShowMoreDetailsPreference},
        {"p_font", BiggerFontsPreference},
        {"p_rot", LockRotationPreference},
        {"p_dual", DualListCountsPref},
        {"p_multi", MultilineTitlesPref},
        {"p_div", ListDividers},
        {"sort", PrimarySort},
        {"hash", Hash},
        {"model", hardwareModelNumber},
        {"appver", appVersion},
        {"osver", iOSVersion},
        {"alrmsnd", alarmSound},
        {"locsnd", locationAlarmSound},
    };
    platform::Dictionary statistics;
    for (const auto& [key, value] : values) statistics[key] = platform::Value(value());
    return statistics;
}

// ---- the values -------------------------------------------------------------------------------

std::string PZAppStatistics::FieldsUsed() {
    constexpr long kFieldCount = 16;
    std::array<bool, kFieldCount + 1> unused;
    unused.fill(true);
    const FieldNames& names = FieldNames::sharedFieldNames();
    std::string joined;
    auto use = [&](long type) {
        if (type < 1 || type > kFieldCount || !unused[static_cast<std::size_t>(type)]) return;
        unused[static_cast<std::size_t>(type)] = false;
        if (!joined.empty()) joined += ",";
        joined += names.englishNameForFieldType(static_cast<std::int32_t>(type));
    };
    for (long index = 0;; ++index) {
        long type = PZPrefs::displayedFieldForIndex(index);
        if (type == 0) break;
        use(type);
    }
    const std::pair<long, bool (*)()> shown[] = {
        {9, PZPrefs::showPriority},   {5, PZPrefs::showDueDate},    {6, PZPrefs::showDueTime},
        {12, PZPrefs::showStar},      {1, PZPrefs::showFolder},     {11, PZPrefs::showStatus},
        {2, PZPrefs::showContext},    {3, PZPrefs::showGoal},       {4, PZPrefs::showStartDate},
        {13, PZPrefs::showStartTime}, {7, PZPrefs::showRepeat},     {8, PZPrefs::showLength},
        {10, PZPrefs::showTag},       {14, PZPrefs::showAlarm},     {15, PZPrefs::showLocation},
        {16, PZPrefs::showTimer},
    };
    for (const auto& [type, isShown] : shown)
        if (isShown()) use(type);
    return joined;
}

std::string PZAppStatistics::PlinkoraAccount() { return PZPrefs::loginUserid().value_or(""); }
std::string PZAppStatistics::Alarms() { return decimal(PZPrefs::alertType()); }
std::string PZAppStatistics::LocationAlerts() { return flag(PZPrefs::shouldGenerateLocationAlerts()); }

std::string PZAppStatistics::DateOfFirstUse() {
    auto first = PZPrefs::firstLaunch();
    return fixed(first ? first->secondsSince1970 : 0.0, 0);
}

std::string PZAppStatistics::NumberOfTimesUsed() { return decimal(PZPrefs::numberOfLaunches()); }
std::string PZAppStatistics::NumberOfTasks() { return rowCount("tasks"); }
std::string PZAppStatistics::Location() { return flag(PZPrefs::shouldGenerateLocationAlerts()); }
std::string PZAppStatistics::LocationDistance() { return fixed(PZPrefs::locationInsideRadius(), 0); }
std::string PZAppStatistics::LocationSensitivity() { return fixed(PZPrefs::locationSensitivity(), 1); }
std::string PZAppStatistics::NumberOfNotebooks() { return rowCount("notebook"); }

std::string PZAppStatistics::Language() {
    if (auto chosen = PZLocalization::currentLanguage()) return *chosen;
    return PZLocalization::firstPreferredLanguage().value_or("");
}

std::string PZAppStatistics::PasscodeEnabled() { return flag(PZPrefs::isPasscodeSet()); }
std::string PZAppStatistics::StartPage() { return decimal(PZPrefs::startPageInteger()); }
std::string PZAppStatistics::ApplicationBadge() { return decimal(PZPrefs::badgeField()); }
std::string PZAppStatistics::RemoteBadges() { return flag(PZPrefs::remoteBadges()); }
std::string PZAppStatistics::SyncOnStart() { return flag(PZPrefs::startupSyncType() == 0); }
std::string PZAppStatistics::SyncOnEdit() { return flag(!PZPrefs::syncOnEditType()); }
std::string PZAppStatistics::SyncTimezone() { return flag(PZPrefs::shouldSyncTimezone()); }
std::string PZAppStatistics::ShowMoreDetailsPreference() { return flag(PZPrefs::moreDetails()); }
std::string PZAppStatistics::BiggerFontsPreference() { return flag(PZPrefs::biggerFonts()); }
std::string PZAppStatistics::LockRotationPreference() { return flag(PZPrefs::lockRotation()); }
std::string PZAppStatistics::DualListCountsPref() { return flag(PZPrefs::dualBadges()); }
std::string PZAppStatistics::MultilineTitlesPref() { return flag(PZPrefs::multiline()); }
std::string PZAppStatistics::ListDividers() { return flag(PZPrefs::useDividers()); }
std::string PZAppStatistics::PrimarySort() { return decimal(PZPrefs::sortFieldFirst()); }

std::string PZAppStatistics::Hash() {
    std::string digest = MD5(PZDevice::uniqueIdentifier() + kDeviceHashSalt);
    std::transform(digest.begin(), digest.end(), digest.begin(), [](unsigned char c) { return std::tolower(c); });
    return digest;
}

std::string PZAppStatistics::hardwareModelNumber() { return getSysInfoByName("hw.machine"); }
std::string PZAppStatistics::appVersion() { return PZPrefs::applicationVersionString(); }
std::string PZAppStatistics::iOSVersion() { return PZDevice::iosVersion(); }
std::string PZAppStatistics::alarmSound() { return soundName(PZPrefs::alertSound()); }
std::string PZAppStatistics::locationAlarmSound() { return soundName(PZPrefs::locationAlertSound()); }

std::string PZAppStatistics::MD5(const std::string& text) { return Network::md5(text); }

std::string PZAppStatistics::getSysInfoByName(const std::string& name) {
    return name == "hw.machine" ? platform::Device::machine() : std::string();
}
