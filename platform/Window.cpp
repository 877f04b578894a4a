/*
 * Keeps one process-wide record of windows, orientations, screen bounds, opened addresses and the
 * keyboard, which the static calls of Screen, Application and Keyboard read and change. Window
 * sends a touch to the view it first hit and holds that view until the touch ends or is cancelled.
 * Sizes are stored for portrait and swapped when the status bar is in landscape, so the
 * application frame and the default keyboard frame follow setStatusBarOrientation, not the device
 * orientation. Orientation and keyboard changes are announced through the notification center.
 */
#include "platform/Window.hpp"

#include <algorithm>

#include "platform/Device.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/OutsideEvents.hpp"

namespace platform {

// ApplicationEvents.cpp
void forgetApplicationDelegate();

namespace {

struct AppState {
    InterfaceOrientation statusBar = InterfaceOrientation::Portrait;
    InterfaceOrientation device = InterfaceOrientation::Portrait;
    std::vector<std::string> opened;
    std::vector<std::string> schemes{"http", "https", "mailto"};
    // Order matters: the last window is the key window. The list also shares ownership of each
    // window.
    std::vector<std::shared_ptr<Window>> windows;
    bool screenBoundsSet = false;
    Rect screenBounds;
    bool keyboardVisible = false;
    bool keyboardFrameSet = false;
    Rect keyboardFrame;
};

AppState& app() {
    // Made on first use and never deleted, so code running while the process exits can still reach
    // it.
    static auto* s = new AppState();
    return *s;
}

std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return "";
    std::string s = url.substr(0, colon);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

Value rectValue(const Rect& r) {
    return Dictionary{{"X", r.x()}, {"Y", r.y()}, {"Width", r.width()}, {"Height", r.height()}};
}

// A missing key reads as 0, which also lets sizeFromValue use this for a dictionary holding only a
// width and height.
Rect rectFromValue(const Value& v) {
    const auto& d = v.dictionary();
    auto get = [&](const char* k) {
        auto it = d.find(k);
        return it == d.end() ? 0.0 : it->second.doubleValue();
    };
    return {get("X"), get("Y"), get("Width"), get("Height")};
}

Value sizeValue(const Size& s) { return Dictionary{{"Width", s.width}, {"Height", s.height}}; }

Size sizeFromValue(const Value& v) {
    Rect r = rectFromValue(v);
    return r.size;
}

// ---- Window -------------------------------------------------------------------

Window::~Window() = default;

bool Window::isKeyWindow() const { return keyWindow() == this; }

Window* Window::keyWindow() {
    auto& w = app().windows;
    return w.empty() ? nullptr : w.back().get();
}

void Window::updateDisplay() {
    layoutIfNeeded();
    displayIfNeeded();
}

View* Window::touchBegan(Point location, double timestamp) {
    View* hit = hitTest(convertPointFromWindow(location));
    // Later moves and the end go to this view even when the finger has left it. With no view hit
    // this is null, and the rest of the touch is ignored.
    touched_ = hit ? hit->sharedView() : nullptr;
    touch_ = Touch{location, timestamp, 1, hit};
    if (hit) hit->touchesBegan(touch_, Event{timestamp});
    return hit;
}

void Window::touchMoved(Point location, double timestamp) {
    if (!touched_) return;
    touch_.locationInWindow = location;
    touch_.timestamp = timestamp;
    // A second reference keeps the view alive if its handler starts another touch or ends this
    // one, either of which replaces or empties touched_.
    auto keep = touched_;
    keep->touchesMoved(touch_, Event{timestamp});
}

void Window::touchEnded(Point location, double timestamp) {
    if (!touched_) return;
    touch_.locationInWindow = location;
    touch_.timestamp = timestamp;
    // Moving empties touched_ before the handler runs, so a further end or cancel, even from
    // inside the handler, does nothing.
    auto keep = std::move(touched_);
    keep->touchesEnded(touch_, Event{timestamp});
}

void Window::touchCancelled(double timestamp) {
    if (!touched_) return;
    touch_.timestamp = timestamp;
    auto keep = std::move(touched_);
    keep->touchesCancelled(touch_, Event{timestamp});
}

// ---- Screen -------------------------------------------------------------------

Rect Screen::bounds() {
    if (app().screenBoundsSet) return app().screenBounds;
    return Device::isPad() ? Rect(0, 0, 768, 1024) : Rect(0, 0, 320, 480);
}

void Screen::setBounds(const Rect& portraitBounds) {
    app().screenBoundsSet = true;
    app().screenBounds = portraitBounds;
}

double Screen::scale() { return Device::screenScale(); }

Rect Screen::applicationFrame() {
    Rect b = bounds();
    double w = b.width(), h = b.height();
    // The bounds stay portrait, so landscape swaps them here: 320 x 480 becomes 480 wide and 320
    // high, less the status bar's height.
    if (isLandscape(app().statusBar)) std::swap(w, h);
    return {0, kStatusBarHeight, w, h - kStatusBarHeight};
}

// ---- Application ----------------------------------------------------------------

InterfaceOrientation Application::statusBarOrientation() { return app().statusBar; }

void Application::setStatusBarOrientation(InterfaceOrientation o) { app().statusBar = o; }

InterfaceOrientation Application::deviceOrientation() { return app().device; }

void Application::setDeviceOrientation(InterfaceOrientation o) {
    // Setting the same orientation again posts nothing. The new value is stored before posting, so
    // observers already read it.
    if (app().device == o) return;
    app().device = o;
    NotificationCenter::defaultCenter().post(kDeviceOrientationDidChangeNotification);
}

bool Application::canOpenURL(const std::string& url) {
    auto s = schemeOf(url);
    auto& list = app().schemes;
    return !s.empty() && std::find(list.begin(), list.end(), s) != list.end();
}

bool Application::openURL(const std::string& url) {
    if (!canOpenURL(url)) return false;
    app().opened.push_back(url);
    OutsideEvents::note("(opened " + url + ")");
    return true;
}

void Application::setOpenableSchemes(std::vector<std::string> schemes) { app().schemes = std::move(schemes); }

std::vector<std::string> Application::openedURLs() { return app().opened; }

void Application::registerWindow(std::shared_ptr<Window> w) {
    auto& list = app().windows;
    // Removing the window first avoids a duplicate and makes registering it again bring it to the
    // end, as key window: A, B becomes B, A when A is registered.
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
    list.push_back(std::move(w));
}

std::vector<std::shared_ptr<Window>> Application::windows() { return app().windows; }

void Application::reset() {
    auto& s = app();
    // The windows are taken out first and released only after the state is fresh, so whatever
    // their destructors ask of the application meets default values, not a half-replaced record.
    auto windows = std::move(s.windows);
    s = AppState();
    windows.clear();
    resetSwitches();
    forgetApplicationDelegate();
}

// ---- Keyboard -------------------------------------------------------------------

bool Keyboard::isVisible() { return app().keyboardVisible; }

Rect Keyboard::frame() {
    // A frame that was set is answered as given, whatever the orientation, until clearFrame.
    if (app().keyboardFrameSet) return app().keyboardFrame;
    Rect b = Screen::bounds();
    double w = b.width(), h = b.height();
    if (isLandscape(app().statusBar)) std::swap(w, h);
    double kh = Device::isPad() ? (isLandscape(app().statusBar) ? 352 : 264) : (isLandscape(app().statusBar) ? 162 : 216);
    // Docked to the bottom edge: a 768 x 1024 tablet in landscape is 1024 wide and 768 high, so a
    // height of 352 puts the top at 416.
    return {0, h - kh, w, kh};
}

void Keyboard::setFrame(const Rect& frame) {
    app().keyboardFrameSet = true;
    app().keyboardFrame = frame;
}

void Keyboard::clearFrame() { app().keyboardFrameSet = false; }

namespace {

// Posts the will and did notifications of the keyboard coming or going, with its frames.
void moveKeyboard(bool show) {
    // Repeated shows or hides post nothing, so each will and did pair marks a real change.
    if (app().keyboardVisible == show) return;
    Rect shown = Keyboard::frame();
    // The hidden place is one keyboard height lower: a default phone keyboard in portrait goes
    // from a top of 264 to 480, just below the screen.
    Rect away = shown.offsetBy(0, shown.height());
    Dictionary info{{kKeyboardFrameBeginUserInfoKey, rectValue(show ? away : shown)},
                    {kKeyboardFrameEndUserInfoKey, rectValue(show ? shown : away)},
                    {kKeyboardAnimationDurationUserInfoKey, 0.25}};
    auto& nc = NotificationCenter::defaultCenter();
    nc.post(show ? kKeyboardWillShowNotification : kKeyboardWillHideNotification, nullptr, info);
    // Changed between the two posts: observers of the will notification still read the old
    // visibility, those of the did notification the new one.
    app().keyboardVisible = show;
    nc.post(show ? kKeyboardDidShowNotification : kKeyboardDidHideNotification, nullptr, info);
}

}  // namespace

void Keyboard::show() { moveKeyboard(true); }

void Keyboard::hide() { moveKeyboard(false); }

}  // namespace platform
