#include "cli/AppCommands.hpp"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/PZIncomingLink.hpp"
#include "cli/LocationCommands.hpp"
#include "platform/ApplicationDelegate.hpp"
#include "platform/Clock.hpp"
#include "platform/Driver.hpp"
#include "platform/LocalNotifications.hpp"
#include "platform/Pasteboard.hpp"
#include "platform/Value.hpp"
#include "platform/Window.hpp"
#include "shell/HeldEvents.hpp"
#include "snippets/SNPSnippetsController.hpp"

namespace {

using platform::DriverResult;

// Moves the application's clock forward at once (pinned or shifted system clock).
void advanceClock(double seconds) {
    auto clock = platform::Clock::sharedPtr();
    if (auto* manual = dynamic_cast<platform::ManualClock*>(clock.get())) manual->advance(seconds);
    else if (auto* shifted = dynamic_cast<platform::ShiftedClock*>(clock.get())) shifted->advance(seconds);
}

DriverResult away(const std::string& arg) {
    double seconds = 0;
    auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), seconds);
    if (arg.empty() || ec != std::errc() || end != arg.data() + arg.size() || !(seconds >= 0) || seconds > 86400 * 366)
        return DriverResult::failure("away takes a number of seconds");
    platform::Application::enterBackground();
    advanceClock(seconds);
    platform::Application::enterForeground();
    return DriverResult::success();
}

// The scheme of the links the application is registered for: the system
// hands it those, and opens any other address elsewhere (a browser).
constexpr const char* kLinkScheme = "plinkora";

DriverResult open(const std::string& url) {
    if (url.empty()) return DriverResult::failure("open takes a link, like plinkora://plinkora.com/task.html?title=Milk");
    const auto colon = url.find(':');
    std::string scheme = url.substr(0, colon == std::string::npos ? 0 : colon);
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != kLinkScheme)
        return DriverResult::failure(url + " is no link of the application (those start " + kLinkScheme +
                                     "://): the system would open it elsewhere");
    // One line says what became of the link; what it opened is on the screen.
    const std::size_t held = HeldEvents::waiting();
    if (!platform::Application::openIncomingURL(url)) return DriverResult::failure("the application refused the link " + url);
    if (!PZIncomingLink::parse(url).isTaskPage())
        return DriverResult::success("(the application took " + url + ": it names no task page, so nothing changed)");
    if (HeldEvents::waiting() > held)
        return DriverResult::success("(the application took " + url + ": it opens it once " + HeldEvents::heldUntil() +
                                     " is done)");
    return DriverResult::success("(the application opened " + url + ")");
}

DriverResult push(const std::string& arg) {
    auto space = arg.find(' ');
    std::string id = arg.substr(0, space);
    std::string text = space == std::string::npos ? "" : arg.substr(space + 1);
    if (id.empty()) return DriverResult::failure("push takes a task's server id and a message");
    platform::Dictionary payload{{"aps", platform::Dictionary{{"alert", text}}}, {"plinkora", id}};
    platform::Application::receiveRemoteNotification(payload);
    return DriverResult::success();
}

DriverResult notify(const std::string&) {
    platform::LocalNotifications::shared().deliverDueNotifications();
    return DriverResult::success();
}

DriverResult memory(const std::string&) {
    platform::Application::receiveMemoryWarning();
    return DriverResult::success();
}

// The snippet application, which lives outside the system: the user leaves
// for it, it shares the snippet settings of a file (the file's bytes, whole,
// as the text on its settings pasteboard, and the moment on its
// settings-updated pasteboard, both kept across launches as it keeps them),
// and the user comes back. Settings the application could not read back as
// they are, or that are too large for it, are refused with the reason.
DriverResult shareSnippets(const std::string& arg) {
    const char* usage = "snippets takes a snippet settings file, like snippets Snippets.snipora";
    std::string path = arg;
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
    if (path.empty()) return DriverResult::failure(usage);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return DriverResult::failure("there is no file " + path);
    if (std::filesystem::file_size(path, ec) > SNPSnippetsController::kMostSettingsBytes)
        return DriverResult::failure(path + " is too large");
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return DriverResult::failure("cannot read " + path);
    const std::string why = SNPSnippetsController::unusableSettingsReason(bytes);
    if (!why.empty()) return DriverResult::failure(path + " cannot be shared: " + why);
    platform::Application::enterBackground();
    auto board = platform::Pasteboard::withName(SNPSnippetsController::kSettingsPasteboard, true);
    board->setPersistent(true);
    board->setData(platform::Data{{bytes.begin(), bytes.end()}}, platform::kPasteboardTypePlainText);
    SNPSnippetsController::snippetsController().markSettingsAsUpdated();
    platform::Application::enterForeground();
    return DriverResult::success("(the snippet application shared " + std::filesystem::path(path).filename().string() +
                                 ")");
}

}  // namespace

void addApplicationCommands() {
    platform::Driver::addCommand("away", "away SECONDS            leave the application and come back after SECONDS",
                                 away);
    platform::Driver::addCommand("open", "open URL                open a plinkora:// link from outside", open);
    platform::Driver::addCommand("push", "push ID TEXT            a push notification about the task of server id ID",
                                 push, true);
    platform::Driver::addCommand("notify", "notify                  deliver the alarms that are due", notify);
    platform::Driver::addCommand("memory", "memory                  a memory warning", memory);
    platform::Driver::addCommand("snippets",
                                 "snippets FILE           the snippet application shares the snippet settings in FILE",
                                 shareSnippets);
    addLocationCommands();
}
