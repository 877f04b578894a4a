#include "cli/AppCommands.hpp"

#include <charconv>
#include <string>

#include "platform/ApplicationDelegate.hpp"
#include "platform/Clock.hpp"
#include "platform/Driver.hpp"
#include "platform/LocalNotifications.hpp"
#include "platform/Window.hpp"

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

DriverResult open(const std::string& url) {
    if (url.empty()) return DriverResult::failure("open takes a link, like plinkora://plinkora.com/task.html?title=Milk");
    // One line says what became of the link; what it opened is on the screen.
    return platform::Application::openIncomingURL(url) ? DriverResult::success("(the application opened " + url + ")")
                                                       : DriverResult::failure("the application refused the link " + url);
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

}  // namespace

void addApplicationCommands() {
    platform::Driver::addCommand("away", "away SECONDS            leave the application and come back after SECONDS",
                                 away);
    platform::Driver::addCommand("open", "open URL                open a plinkora:// link from outside", open);
    platform::Driver::addCommand("push", "push ID TEXT            a push notification about the task of server id ID",
                                 push);
    platform::Driver::addCommand("notify", "notify                  deliver the alarms that are due", notify);
    platform::Driver::addCommand("memory", "memory                  a memory warning", memory);
}
