/*
 * Keeps a label's text and style and works out where the text goes. Drawing runs in two steps:
 * drawRect asks textRectForBounds for the text's rectangle within the bounds, then hands it to
 * drawTextInRect. Both steps are virtual, so a subclass can move the text or change how it is
 * painted without touching the other. sizeThatFits measures on its own, so a subclass that pads
 * the rectangle has to override it too for the two to agree.
 */
#pragma once
// A label: one or more lines of text in a font, colour and alignment.

#include <string>

#include "platform/Font.hpp"
#include "platform/View.hpp"

namespace platform {

class Label : public View {
public:
    // Drawing covers only the text's own rectangle, so the view is not opaque: what lies behind
    // the rest has to show.
    Label() { setOpaque(false); setUserInteractionEnabled(false); }
    explicit Label(const Rect& frame) : View(frame) { setOpaque(false); setUserInteractionEnabled(false); }
    std::string kindName() const override { return "Label"; }

    const std::string& text() const { return text_; }
    void setText(std::string t);
    const Font& font() const { return font_; }
    void setFont(const Font& f);
    const OptionalColor& textColor() const { return textColor_; }
    void setTextColor(OptionalColor c) { textColor_ = std::move(c); }
    const OptionalColor& highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(OptionalColor c) { highlightedTextColor_ = std::move(c); }
    const OptionalColor& shadowColor() const { return shadowColor_; }
    void setShadowColor(OptionalColor c) { shadowColor_ = std::move(c); }
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size s) { shadowOffset_ = s; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode m) { lineBreakMode_ = m; }
    // 0 means as many lines as needed.
    int numberOfLines() const { return numberOfLines_; }
    // A negative count acts as 0, as both measuring methods apply a line limit only above 0.
    void setNumberOfLines(int n) { numberOfLines_ = n; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { highlighted_ = h; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool a) { adjustsFontSize_ = a; }

    // The text's size within `size` (lines limited by numberOfLines).
    Size sizeThatFits(Size size) const override;
    // The rectangle the text is drawn in, within `bounds`.
    virtual Rect textRectForBounds(const Rect& bounds, int numberOfLines) const;
    virtual void drawTextInRect(const Rect& rect);
    void drawRect(const Rect& rect) override;

private:
    std::string text_;
    Font font_ = Font::systemFont(17);
    OptionalColor textColor_ = Color::black();
    OptionalColor highlightedTextColor_;
    OptionalColor shadowColor_;
    Size shadowOffset_{0, -1};
    TextAlignment alignment_ = TextAlignment::Left;
    LineBreakMode lineBreakMode_ = LineBreakMode::TruncateTail;
    // At 1, sizeThatFits ignores the width it is offered; wrapping needs 0, or 2 and up.
    int numberOfLines_ = 1;
    bool highlighted_ = false;
    bool enabled_ = true;
    bool adjustsFontSize_ = false;
};

}  // namespace platform
