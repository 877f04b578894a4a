#pragma once
// Draws the visible screen as text: the navigation bar with its title and
// buttons, the content (tables with their sections and rows labelled by their
// address, check marks, disclosure, switches, segments, text fields), the
// toolbar and the tab bar with badges; master | detail side by side on a
// tablet; popovers, sheets and alerts in boxes below the screen. One text
// column stands for 8 points.

#include <string>
#include <vector>

namespace platform {

class View;
class ViewController;
class Window;

class ScreenRenderer {
public:
    // The key window's screen, or "(no window)".
    static std::string renderKeyWindow();
    static std::string render(Window& window);
    // One screen's lines at a width in columns (without the frame).
    static std::vector<std::string> renderController(ViewController& controller, int width);
    static std::vector<std::string> renderView(View& view, int width);

    // Text helpers: the width a text takes in a terminal, and a text cut
    // (with "…") or padded to exactly `width` columns.
    static int displayWidth(const std::string& text);
    static std::string fit(const std::string& text, int width);
};

}  // namespace platform
