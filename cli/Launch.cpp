#include "cli/Launch.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <unicode/unistr.h>

#include "platform/AtomicFile.hpp"
#include "platform/Console.hpp"
#include "platform/CryptoLibrary.hpp"
#include "platform/Font.hpp"
#include "platform/LocalNotifications.hpp"
#include "platform/Paths.hpp"
#include "platform/Thread.hpp"
#include "platform/UserDefaults.hpp"
#include "shell/PZPrefs.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/SQLiteMath.hpp"
#include "values/PZDate.hpp"
#include "values/PZValueText.hpp"

namespace {

// While the main thread reads the settings, opens the database and builds
// the screens, a worker makes what the first list's rows need of ICU: the
// short date formatter (handed to the main thread), and a collator and text
// breaks of the root locale, whose data ICU then has loaded and cached.
void prepareForFirstScreen() {
    platform::WorkerThread::start("com.plinkora.launch.prepare", [] {
        pzvalues::prepareStyleFormatter(PZDate::StyleShort, PZDate::StyleNone, pzvalues::dateLocale());
        SQLiteMath::compare(icu::UnicodeString::fromUTF8("a"), icu::UnicodeString::fromUTF8("b"),
                            SQLiteMath::kCompareCaseInsensitive | SQLiteMath::kCompareNonliteral,
                            icu::Locale::getRoot());
        platform::TextMeasure::sizeWithFont("a b", platform::Font::systemFont(17));
    });
}

constexpr const char* kCannotStartWithoutResources = "Plinkora cannot start without its resources.";

}  // namespace

bool launchApplication() {
    // The resources decide what the application does (its defaults, the
    // database it starts from): none are taken from a folder another
    // account can have changed.
    if (const std::string problem = platform::Paths::bundleProblem(); !problem.empty()) {
        platform::Console::writeLine(problem);
        platform::Console::writeLine(kCannotStartWithoutResources);
        return false;
    }
    prepareForFirstScreen();
    // What writes stopped midway (the process killed) left beside our files.
    for (const std::string& folder :
         {platform::Paths::preferences(), platform::Paths::preferences() + "/pasteboards",
          platform::Paths::secrets(), platform::Paths::documents(), platform::Paths::device()})
        platform::AtomicFile::removeStaleTemporaries(folder);
    // The notifications scheduled in earlier runs, kept by the device meanwhile.
    platform::LocalNotifications::shared().keepInFile(platform::LocalNotifications::defaultFilePath());
    if (!PZPrefs::registerDefaults()) {
        // The console has had the line saying why.
        platform::Console::writeLine(kCannotStartWithoutResources);
        platform::WorkerThread::cancelAndJoinAll();
        return false;
    }
    // Read the settings file now rather than at the first setting asked for.
    platform::UserDefaults::standard().reload();
    PlinkoraDB& db = PlinkoraDB::sharedDB();
    if (!db.isOpen()) {
        platform::Console::writeLine("Plinkora cannot start without its database.");
        // The worker preparing the first screen ends before the process does.
        platform::WorkerThread::cancelAndJoinAll();
        return false;
    }
    return true;
}

std::string authorityFileProblem(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::string("it cannot be read (") + std::strerror(errno) + ")";
    std::string text;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return "it is not a file";
    }
    if (static_cast<std::uintmax_t>(info.st_size) > kAuthorityFileLimit) {
        ::close(fd);
        return "it is larger than " + std::to_string(kAuthorityFileLimit / 1024) + " KB";
    }
    // Read to the limit and one byte past it: a file that grew meanwhile is refused too.
    text.resize(kAuthorityFileLimit + 1);
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (filled > kAuthorityFileLimit)
        return "it is larger than " + std::to_string(kAuthorityFileLimit / 1024) + " KB";
    text.resize(filled);
    const int certificates = platform::certificatesInPEM(text);
    if (certificates < 0)
        return platform::CryptoLibrary::shared() ? "it holds a damaged certificate (PEM) or none"
                                                 : platform::CryptoLibrary::problem();
    if (certificates == 0) return "it holds no certificate (PEM)";
    return "";
}

namespace {

bool isDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A host name: dot-separated labels of letters, digits and hyphens, none
// empty, none beginning or ending with a hyphen, not all digits at the end.
bool isHostName(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    std::string_view lastLabel;
    for (std::size_t start = 0;;) {
        const std::size_t dot = std::min(host.find('.', start), host.size());
        const std::string_view label = host.substr(start, dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char c : label)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
        lastLabel = label;
        if (dot == host.size()) break;
        start = dot + 1;
    }
    // A numeric ending is an IPv4 address, checked as one.
    return !isDigits(lastLabel);
}

}  // namespace

std::string serviceAddressProblem(const std::string& address) {
    constexpr std::string_view scheme = "https://";
    if (address.rfind(scheme, 0) != 0) return "it is not an https address";
    for (char c : address)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return "it holds a space or a control character";
    const std::string_view rest = std::string_view(address).substr(scheme.size());
    const std::string_view authority = rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
    if (authority.find('@') != std::string_view::npos) return "it holds a user name or password";
    std::string_view host = authority, port;
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) return "its IPv6 address has no closing bracket";
        port = host.substr(close + 1);
        host = host.substr(1, close - 1);
        if (!port.empty() && port.front() != ':') return "it holds something after the IPv6 address";
        in6_addr v6{};
        if (::inet_pton(AF_INET6, std::string(host).c_str(), &v6) != 1) return "its IPv6 address is not valid";
    } else {
        const std::size_t colon = host.find(':');
        if (colon != std::string_view::npos) {
            port = host.substr(colon);
            host = host.substr(0, colon);
        }
        if (host.empty()) return "it has no host";
        in_addr v4{};
        if (::inet_pton(AF_INET, std::string(host).c_str(), &v4) != 1 && !isHostName(host))
            return "its host is neither a host name nor an IP address";
    }
    if (!port.empty()) {
        port.remove_prefix(1);
        if (!isDigits(port) || port.size() > 5 || std::stoul(std::string(port)) == 0 ||
            std::stoul(std::string(port)) > 65535)
            return "its port is not a number from 1 to 65535";
    }
    return "";
}
