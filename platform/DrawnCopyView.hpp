#pragma once
// An image view that shows a still copy of another view (the toolkit's image
// context: a view rendered into an image). drawCopyOf lays the view out,
// draws it into a new image of the size asked for and keeps what the screen
// showed of the view at that moment; later changes to the view do not reach
// the copy. In the terminal the copy's lines show, and a copy laid over views
// before it in its superview hides those it covers wholly, as an opaque
// picture hides what is behind it. Main thread only.

#include <string>
#include <vector>

#include "platform/ImageView.hpp"

namespace platform {

class DrawnCopyView : public ImageView {
public:
    DrawnCopyView() = default;
    explicit DrawnCopyView(const Rect& frame) : ImageView(frame) {}
    std::string kindName() const override { return "DrawnCopyView"; }

    // Draws `view` into a new image of `size` points at `scale` and shows it.
    void drawCopyOf(View& view, Size size, double scale);
    // The terminal's lines of the copy shown (empty before the first copy).
    const std::vector<std::string>& picture() const { return picture_; }
    bool hasCopy() const { return hasCopy_; }

    // The copy's lines (a copy of a view that showed nothing is one blank line).
    std::string textPicture() const override;

private:
    std::vector<std::string> picture_;
    bool hasCopy_ = false;
};

}  // namespace platform
