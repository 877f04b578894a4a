/*
 * Captures another view's text lines and shows them in place of the image view's own.
 */
#include "platform/DrawnCopyView.hpp"

#include "platform/ScreenRenderer.hpp"

namespace platform {

void DrawnCopyView::drawCopyOf(View& view, Size size, double scale) {
    // Pending layout and drawing are finished first, so the picture shows the view's current
    // state.
    view.layoutIfNeeded();
    view.displayIfNeeded();
    picture_ = ScreenRenderer::pictureOfView(view);
    hasCopy_ = true;
    setImage(Image::imageWithSize(size, scale, "drawn copy of " + view.kindName()));
}

std::string DrawnCopyView::textPicture() const {
    if (!hasCopy_) return ImageView::textPicture();
    std::string lines;
    for (const auto& line : picture_) lines += (lines.empty() ? "" : "\n") + line;
    return lines.empty() ? " " : lines;
}

}  // namespace platform
