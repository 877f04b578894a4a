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
    // The frame's width in columns (at least 40), whatever the window's
    // width in points; 0 (the default): one column stands for 8 points.
    static void setFrameColumns(int columns);
    static int frameColumns();
    // A frame wider than this many columns (at least 40) is drawn at this
    // width instead (the terminal's); 0: no limit.
    static void setColumnLimit(int columns);

    // The key window's screen, or "(no window)".
    static std::string renderKeyWindow();
    static std::string render(Window& window);
    // One screen's lines at a width in columns (without the frame).
    static std::vector<std::string> renderController(ViewController& controller, int width);
    static std::vector<std::string> renderView(View& view, int width);
    // What the screen shows of a view now, at the columns its width takes in
    // the frame (a view as wide as its window fills the frame's inside).
    static std::vector<std::string> pictureOfView(View& view);
    // What a control is called on screen: a button's title, else its spoken
    // label, else its image's name; a label's text; any other view's spoken label.
    static std::string spokenTitle(View& view);

    // Text helpers: the width a text takes in a terminal, and a text cut
    // (with "…") or padded to exactly `width` columns.
    static int displayWidth(const std::string& text);
    // Control characters count one column and show as a visible picture:
    // C0 ones as their control pictures (`␛`), DEL as `␡`, the line and
    // paragraph separators beyond ASCII's (U+0085, U+2028, U+2029) as `␤`,
    // the other C1 controls and the direction marks as `�`.
    static std::string fit(const std::string& text, int width);
    // A text with every control character but the line break made visible
    // (for messages printed outside the frame, and log lines).
    static std::string visible(const std::string& text);
    // A text as a line of its own draws it (a row's title, a button's): line
    // breaks and tabs as spaces, the other control characters as `fit` shows them.
    static std::string drawnOnOneLine(const std::string& text);
};

}  // namespace platform
