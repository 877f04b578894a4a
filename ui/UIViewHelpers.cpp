/*
 * Sizes labels and text views to their text, and moves or resizes view frames. Both fitting
 * methods measure the word-wrapped height at a trial width, narrow that width in fixed steps while
 * watching for the text to need another line, then recentre the frame by half the change in width.
 * The frame methods share one path: copy the frame, let a small function edit the copy, and set it
 * back, animated or not.
 */
#include "ui/UIViewHelpers.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "platform/Font.hpp"
#include "platform/Label.hpp"
#include "platform/TextView.hpp"
#include "platform/View.hpp"

namespace {

using platform::Font;
using platform::Rect;
using platform::Size;
using platform::TextMeasure;

// Widths are narrowed in steps of this many points, and never below one step.
constexpr double kFitStep = 5;

double heightWithin(const std::string& text, const Font& font, double width, double height) {
    return TextMeasure::sizeWithFont(text, font, Size{width, height}, platform::LineBreakMode::WordWrap).height;
}

// Sets a frame, inside one view animation when asked.
void applyFrame(platform::View& view, const Rect& frame, bool animated) {
    if (!animated) {
        view.setFrame(frame);
        return;
    }
    // Changes made between begin and commit are animated, so the frame must be set inside the
    // pair.
    platform::ViewAnimation::beginAnimations("");
    view.setFrame(frame);
    platform::ViewAnimation::commitAnimations();
}

// The frame with `change` applied, set as above.
void changeFrame(platform::View& view, bool animated, const std::function<void(Rect&)>& change) {
    Rect frame = view.frame();
    change(frame);
    applyFrame(view, frame, animated);
}

}  // namespace

void UILabelHelpers::resizeToFitText(platform::Label& label) {
    const std::string& text = label.text();
    const Font& font = label.font();
    const double lineHeight = font.lineHeight();
    // The 2 spare points let a height slightly over two line heights still count as two lines:
    // with a line height of 20 the limit is 42.
    const double twoLines = 2 * lineHeight + 2;
    Rect frame = label.frame();
    const double width = frame.width();

    if (std::size_t newline = text.find('\n'); newline != std::string::npos) {
        // The first two lines as the text breaks them.
        std::size_t next = text.find('\n', newline + 1);
        std::string first = text.substr(0, newline);
        std::string second = text.substr(newline + 1, next == std::string::npos ? std::string::npos : next - newline - 1);
        double wider = std::max(TextMeasure::sizeWithFont(first, font, Size{width, twoLines}).width,
                                TextMeasure::sizeWithFont(second, font, Size{width, twoLines}).width);
        double newWidth = wider + 5;
        // Half the lost width goes to the left edge, which keeps the centre in place: 200 narrowed
        // to 120 moves x by 40. A wider result moves it left.
        frame.origin.x += (width - newWidth) / 2;
        frame.size = Size{newWidth, 2 * lineHeight};
        label.setFrame(frame);
        return;
    }

    double height = heightWithin(text, font, width, 1000);
    if (height <= lineHeight + 2) {
        frame.size.height = height + 2;
        label.setFrame(frame);
        return;
    }
    double fitted = width;
    if (height < twoLines) {
        // The narrowest width that still holds the text in two lines.
        while (fitted - kFitStep >= kFitStep) {
            // The next width is measured before it is accepted, so the fitted width and the height
            // stay those of the last width that held two lines.
            double narrower = heightWithin(text, font, fitted - kFitStep, 1000);
            if (narrower >= twoLines) break;
            fitted -= kFitStep;
            height = narrower;
        }
    }
    // From a width of 200, if 150 is the last that fits, the label becomes 155 wide and x moves by
    // 22.5. A text of three lines skips the narrowing, so 200 becomes 205.
    double newWidth = fitted + 5;
    frame.origin.x += (width - newWidth) / 2;
    frame.size = Size{newWidth, height + 2};
    label.setFrame(frame);
}

void UITextViewHelpers::resizeToFitText(platform::TextView& textView) {
    const std::string& text = textView.text();
    const Font& font = textView.font();
    const double lineHeight = font.lineHeight();
    Rect frame = textView.frame();
    double height = heightWithin(text, font, frame.width(), 1000);
    if (height <= lineHeight + 2) return;
    // Narrower until the text needs one more line.
    const double target = lineHeight * std::floor(height / lineHeight) + 2;
    double width = frame.width();
    // Here the width is reduced before measuring, so a loop that reaches the target stops on the
    // first width that is too narrow. With 20-point lines, a height of 40 gives a target of 42,
    // which the next height of 60 passes.
    while (height < target && width - kFitStep >= kFitStep) {
        width -= kFitStep;
        height = heightWithin(text, font, width, 1000);
    }
    // One step back, and a margin of 20.
    double newWidth = width + 25;
    frame.origin.x += (frame.width() - newWidth) / 2;
    frame.size.width = newWidth;
    textView.setFrame(frame);
}

void UIViewFrame::changeWidth(platform::View& view, double width, bool animated) {
    if (width < 0) return;
    changeFrame(view, animated, [&](Rect& f) { f.size.width = width; });
}

void UIViewFrame::changeWidthRightJustified(platform::View& view, double width, bool animated) {
    if (width < 0) return;
    changeFrame(view, animated, [&](Rect& f) {
        // The origin needs the old width and so changes first: x 10 and width 100 set to 60 give x
        // 50, and the right edge stays at 110.
        f.origin.x += f.size.width - width;
        f.size.width = width;
    });
}

void UIViewFrame::changeHeight(platform::View& view, double height, bool animated) {
    if (height < 0) return;
    changeFrame(view, animated, [&](Rect& f) { f.size.height = height; });
}

void UIViewFrame::changeHeightBottomJustified(platform::View& view, double height, bool animated) {
    if (height < 0) return;
    changeFrame(view, animated, [&](Rect& f) {
        f.origin.y += f.size.height - height;
        f.size.height = height;
    });
}

void UIViewFrame::offset(platform::View& view, platform::Size delta, bool animated) {
    changeFrame(view, animated, [&](Rect& f) {
        f.origin.x += delta.width;
        f.origin.y += delta.height;
    });
}

void UIViewFrame::setTop(platform::View& view, double y, bool animated) {
    changeFrame(view, animated, [&](Rect& f) { f.origin.y = y; });
}
