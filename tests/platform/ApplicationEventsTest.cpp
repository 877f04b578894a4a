// The application's event loop with its delegate: the lifecycle in the
// platform's order, what comes from outside, and the driver's added commands.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ApplicationDelegate.hpp"
#include "platform/Driver.hpp"
#include "platform/LocalNotifications.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Window.hpp"
#include "tests/platform/ToolkitFixture.hpp"

using namespace platform;

namespace {

// Writes each call down as a short text. The four calls about becoming active or leaving also note
// the application's state at that moment, which shows whether the state changed before or after
// the delegate was told.
struct RecordingAppDelegate : ApplicationDelegate {
    std::vector<std::string> events;
    bool applicationDidFinishLaunchingWithOptions(const std::optional<LaunchOptions>& o) override {
        // Launching from a push is told apart by the payload in the launch options; a launch
        // without options counts as a plain one.
        events.push_back(o && o->remoteNotification ? "launch(push)" : "launch");
        return true;
    }
    void applicationDidBecomeActive() override { events.push_back("active:" + state()); }
    void applicationWillResignActive() override { events.push_back("resign:" + state()); }
    void applicationDidEnterBackground() override { events.push_back("background:" + state()); }
    void applicationWillEnterForeground() override { events.push_back("foreground:" + state()); }
    void applicationWillTerminate() override { events.push_back("terminate"); }
    void applicationDidReceiveMemoryWarning() override { events.push_back("memory"); }
    bool applicationOpenURL(const std::string& url, const std::string&) override {
        events.push_back("url " + url);
        return true;
    }
    void applicationDidReceiveRemoteNotification(const Dictionary& p) override {
        events.push_back("push " + Value(p)["plinkora"].stringValue());
    }
    void applicationDidReceiveLocalNotification(const LocalNotification& n) override {
        events.push_back("local " + n.alertBody);
    }
    static std::string state() { return std::to_string(Application::applicationState()); }
};

class ApplicationEventsTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        // Scheduled notifications are shared by the process. Clearing them before and after keeps
        // one test's notifications from being delivered in another.
        LocalNotifications::shared().reset();
    }
    void TearDown() override {
        LocalNotifications::shared().reset();
        ToolkitFixture::TearDown();
    }
};

TEST_F(ApplicationEventsTest, TheLifecycleRunsInThePlatformsOrder) {
    auto delegate = std::make_shared<RecordingAppDelegate>();
    std::vector<std::string> posted;
    for (const char* name : {kApplicationDidBecomeActiveNotification, kApplicationWillResignActiveNotification,
                             kApplicationDidEnterBackgroundNotification, kApplicationWillEnterForegroundNotification,
                             kApplicationWillTerminateNotification})
        NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [&posted](const Notification& n) { posted.push_back(n.name); }, this);

    // The options carry a remote notification, hence "launch(push)" below. The body stands in for
    // the time the application runs, and its result becomes the exit status.
    int status = Application::run(delegate, LaunchOptions{std::nullopt, false, Dictionary{{"plinkora", 7}}}, [&] {
        Application::enterBackground();
        Application::enterBackground();  // already there: nothing
        Application::enterForeground();
        return 3;
    });
    EXPECT_EQ(status, 3);
    // The body accounts for the events up to the second "active:0". It returns with the
    // application in front, so run itself adds the last three: resign, background and terminate.
    // The state is 1 both on the way out and on the way back in.
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"launch(push)", "active:0", "resign:1", "background:2", "foreground:1",
                                        "active:0", "resign:1", "background:2", "terminate"}));
    // One post for each event except the launch, which has no observer here: nine events, eight
    // posts. The second enterBackground adds none.
    EXPECT_EQ(posted.size(), 8u);
    EXPECT_EQ(posted.back(), kApplicationWillTerminateNotification);
}

TEST_F(ApplicationEventsTest, OutsideEventsReachTheDelegate) {
    auto delegate = std::make_shared<RecordingAppDelegate>();
    EXPECT_FALSE(Application::openIncomingURL("plinkora://x/task.html")) << "no delegate yet";
    Application::launch(delegate, std::nullopt);
    // Drops what the launch itself recorded, so that the list below holds just the outside events.
    delegate->events.clear();
    EXPECT_TRUE(Application::openIncomingURL("plinkora://x/task.html"));
    Application::receiveRemoteNotification(Dictionary{{"plinkora", "12"}});
    Application::receiveMemoryWarning();
    LocalNotification due;
    due.alertBody = "Call mum";
    // A fire date this far in the past is due at once, so the delivery below needs no waiting.
    due.fireDate = 1;
    LocalNotifications::shared().scheduleLocalNotification(due);
    LocalNotifications::shared().deliverDueNotifications();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"url plinkora://x/task.html", "push 12", "memory",
                                                          "local Call mum"}));
}

TEST_F(ApplicationEventsTest, TheDriverRunsAddedCommandsAndListsThem) {
    std::string got;
    // The name is added as "Away" but run as "away", so the case of the letters does not matter.
    // The handler receives what follows the name, here "901".
    Driver::addCommand("Away", "away SECONDS             leave the application", [&got](const std::string& arg) {
        got = arg;
        return DriverResult::success();
    });
    EXPECT_TRUE(Driver::run("away 901").ok);
    EXPECT_EQ(got, "901");
    EXPECT_NE(Driver::helpText("all").find("away SECONDS"), std::string::npos);
    // The handler refers to a local variable of this test, so the command must be gone before the
    // test ends. The run after it shows that the name is unknown again.
    Driver::removeAddedCommands();
    EXPECT_FALSE(Driver::run("away 1").ok);
}

}  // namespace
