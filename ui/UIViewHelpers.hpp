#pragma once
// Additions to the platform's label, text view and view: fitting a label or
// text view to its text, and changing one edge of a view's frame with or
// without animation. (Finding the first responder in a view tree is the
// platform view's own findFirstResponder.) Main thread only.

#include "platform/Geometry.hpp"

namespace platform {
class Label;
class TextView;
class View;
}  // namespace platform

class UILabelHelpers {
public:
    UILabelHelpers() = delete;

    // Fits the label to its text, keeping it centred horizontally:
    // - a text with line breaks: two line heights tall, as wide as the wider
    //   of its first two lines plus 5;
    // - one line: only the height changes, to the text's height plus 2;
    // - two lines: narrowed in steps of 5 points for as long as the text
    //   still takes two lines (never below one step), plus 5;
    // - more lines: the width plus 5, the text's height plus 2.
    static void resizeToFitText(platform::Label& label);
};

class UITextViewHelpers {
public:
    UITextViewHelpers() = delete;

    // Narrows a text view that holds more than one line, keeping it centred:
    // the width shrinks in steps of 5 points until the text would need one
    // more line (never below one step); the view then takes that width plus
    // 25. The height is kept.
    static void resizeToFitText(platform::TextView& textView);
};

class UIViewFrame {
public:
    UIViewFrame() = delete;

    // With animated, each change happens inside one view animation of the
    // default timing. A negative width or height is ignored.
    static void changeWidth(platform::View& view, double width, bool animated);
    // The right edge stays where it was.
    static void changeWidthRightJustified(platform::View& view, double width, bool animated);
    static void changeHeight(platform::View& view, double height, bool animated);
    // The bottom edge stays where it was.
    static void changeHeightBottomJustified(platform::View& view, double height, bool animated);
    // Moves the origin by (dx, dy).
    static void offset(platform::View& view, platform::Size delta, bool animated);
    static void setTop(platform::View& view, double y, bool animated);
};
