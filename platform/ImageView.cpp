/*
 * Builds an image view as large as its image and draws the image shown, by name, over the whole
 * bounds.
 */
#include "platform/ImageView.hpp"

namespace platform {

ImageView::ImageView(ImageRef image) : ImageView(std::move(image), nullptr) {}

// The size is read from `image` before the move empties it, since the base is initialised before
// the members; a null image gives an empty frame.
ImageView::ImageView(ImageRef image, ImageRef highlighted)
    : View(Rect(Point{}, image ? image->size() : Size{})), image_(std::move(image)),
      highlightedImage_(std::move(highlighted)) {
    setUserInteractionEnabled(false);
}

void ImageView::setImage(ImageRef image) {
    image_ = std::move(image);
    setNeedsDisplay();
}

void ImageView::drawRect(const Rect& rect) {
    auto shown = shownImage();
    if (!shown) return;
    if (auto* ctx = GraphicsContext::current()) ctx->drawImage(shown->name(), bounds());
}

}  // namespace platform
