#pragma once
// The window, the main screen, the application object (key window,
// orientation, URLs handed to the system) and the on-screen keyboard.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.hpp"
#include "platform/View.hpp"

namespace platform {

class ViewController;
class ApplicationDelegate;
struct LaunchOptions;
struct LocalNotification;
class Error;

// Orientation codes as the platform numbers them.
enum class InterfaceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4,
    FaceUp = 5,
    FaceDown = 6,
};

inline bool isPortrait(InterfaceOrientation o) {
    return o == InterfaceOrientation::Portrait || o == InterfaceOrientation::PortraitUpsideDown;
}
inline bool isLandscape(InterfaceOrientation o) {
    return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}

// Notifications of the toolkit (names as the platform spells them).
inline constexpr const char* kDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";
inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
// Posted each time the application returns from the background, before it becomes active.
inline constexpr const char* kApplicationWillEnterForegroundNotification =
    "UIApplicationWillEnterForegroundNotification";
// User-info keys of the keyboard notifications: rectangles as values (see rectValue).
inline constexpr const char* kKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* kKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";

// Rectangles and sizes inside user-info dictionaries: {"X", "Y", "Width", "Height"}.
Value rectValue(const Rect& r);
Rect rectFromValue(const Value& v);
Value sizeValue(const Size& s);
Size sizeFromValue(const Value& v);

class Window : public View {
public:
    Window() = default;
    explicit Window(const Rect& frame) : View(frame) {}
    ~Window() override;
    std::string kindName() const override { return "Window"; }

    const std::shared_ptr<ViewController>& rootViewController() const { return root_; }
    // Installs the controller's view as the window's content, filling it below the status bar.
    void setRootViewController(std::shared_ptr<ViewController> controller);
    // Makes this the key window and shows it; the root controller's view appears.
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    static Window* keyWindow();

    // Lays out and draws every view of the window that needs it (the display pass).
    void updateDisplay();

    // Touches delivered to the view hit at a window location.
    View* touchBegan(Point location, double timestamp);
    void touchMoved(Point location, double timestamp);
    void touchEnded(Point location, double timestamp);
    void touchCancelled(double timestamp);
    // The view the current touch began in (null when no touch is down).
    View* touchedView() const { return touched_.get(); }

private:
    std::shared_ptr<ViewController> root_;
    std::shared_ptr<View> touched_;
    Touch touch_;
};

// The main screen: its bounds in portrait (phone 320 x 480, tablet 768 x 1024
// unless set) and its scale (the device's).
class Screen {
public:
    static Rect bounds();
    static void setBounds(const Rect& portraitBounds);
    static double scale();
    // The screen without the 20-point status bar, in the current orientation.
    static Rect applicationFrame();
    static constexpr double kStatusBarHeight = 20;
};

class Application {
public:
    // Where the application stands: in front and taking events, in front but
    // interrupted (an incoming call, leaving), or in the background.
    enum State : int { kStateActive = 0, kStateInactive = 1, kStateBackground = 2 };
    // Active unless set.
    static State applicationState();
    static void setApplicationState(State state);

    // The status bar's orientation (the interface's); portrait by default.
    static InterfaceOrientation statusBarOrientation();
    static void setStatusBarOrientation(InterfaceOrientation o);
    // Turns the interface: asks the key window's root controller whether it
    // may, sends the rotation events and lays the window out again. False
    // when the controller refuses (the orientation stays).
    static bool rotateTo(InterfaceOrientation o);
    // The device's physical orientation; setting it posts the orientation-change notification.
    static InterfaceOrientation deviceOrientation();
    static void setDeviceOrientation(InterfaceOrientation o);

    // URLs handed to the system (mail, web links): recorded, not opened.
    static bool openURL(const std::string& url);
    static bool canOpenURL(const std::string& url);
    // Schemes the system can open ("http", "https", "mailto" by default).
    static void setOpenableSchemes(std::vector<std::string> schemes);
    static std::vector<std::string> openedURLs();

    // The windows made key, the key one last (held until reset).
    static void registerWindow(std::shared_ptr<Window> w);
    static std::vector<std::shared_ptr<Window>> windows();

    // Switches the platform keeps for the running application. Here nothing
    // sleeps and no background time runs out on its own; tests refuse grants
    // or let them expire.
    // While disabled, the device does not sleep.
    static void setIdleTimerDisabled(bool disabled);
    static bool idleTimerDisabled();

    static void setNetworkActivityIndicatorVisible(bool visible);
    static bool networkActivityIndicatorVisible();

    // The number on the application's icon (0: no badge); recorded, a change noted ("(badge: 2)").
    static void setApplicationIconBadgeNumber(long number);
    static long applicationIconBadgeNumber();

    using BackgroundTaskIdentifier = std::uint32_t;
    static constexpr BackgroundTaskIdentifier kInvalidBackgroundTask = 0;

    // A new grant with its expiry handler; kInvalidBackgroundTask when refused.
    // Any thread.
    static BackgroundTaskIdentifier beginBackgroundTask(std::function<void()> expirationHandler);
    // Ends a grant; ending an unknown or ended one does nothing.
    static void endBackgroundTask(BackgroundTaskIdentifier identifier);
    // The grants not yet ended, oldest first.
    static std::vector<BackgroundTaskIdentifier> activeBackgroundTasks();

    // Grants asked for while set are refused.
    static void setBackgroundTasksRefused(bool refused);
    // Calls the expiry handler of every active grant, on the calling thread
    // (the grants stay active until their owner ends them).
    static void expireBackgroundTasks();
    // ---- the event loop and its delegate (platform/ApplicationDelegate.hpp) ----
    // Runs the application: the launch with its options (the delegate is
    // told, then the application becomes active), the event loop given (say,
    // the terminal session), then termination (resign active and background
    // first when still in front). Answers the loop's status.
    static int run(std::shared_ptr<ApplicationDelegate> delegate, const std::optional<LaunchOptions>& options,
                   const std::function<int()>& eventLoop);
    // The launch alone: installs the delegate (and delivers due local
    // notifications to it), tells it of the launch, then becomes active.
    static bool launch(std::shared_ptr<ApplicationDelegate> delegate, const std::optional<LaunchOptions>& options);
    static ApplicationDelegate* delegate();
    // Leaving: resign active (when active), then the background.
    static void enterBackground();
    // Coming back: will-enter-foreground, then become active (from the background only).
    static void enterForeground();
    // Resign active, then background (each when not yet done), then terminate.
    static void terminate();
    static void receiveMemoryWarning();
    // What comes from outside, handed to the delegate; openIncomingURL answers the delegate's answer.
    static bool openIncomingURL(const std::string& url, const std::string& sourceApplication = "");
    static void receiveRemoteNotification(const Dictionary& payload);
    static void receiveLocalNotification(const LocalNotification& notification);
    static void registeredForRemoteNotifications(const std::string& deviceToken);
    static void failedToRegisterForRemoteNotifications(const Error& error);

    // Forgets windows, orientation, URLs and the keyboard, and the state,
    // switches, grants and delegate above (tests).
    static void reset();
    static void resetSwitches();
};

// The on-screen keyboard: shown while a text field or text view is first
// responder. Its frame (in window coordinates) is injectable; by default it
// is 216 points high on a phone and 264 on a tablet, at the bottom of the
// screen in the current orientation.
class Keyboard {
public:
    static bool isVisible();
    static Rect frame();
    static void setFrame(const Rect& frame);
    static void clearFrame();
    // Posts will-show and did-show (or will-hide and did-hide) with the frames.
    static void show();
    static void hide();
};

}  // namespace platform
