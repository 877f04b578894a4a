#pragma once
// A view showing an image (and another one while highlighted).

#include "platform/Image.hpp"
#include "platform/View.hpp"

namespace platform {

class ImageView : public View {
public:
    ImageView() { setUserInteractionEnabled(false); }
    explicit ImageView(ImageRef image);
    ImageView(ImageRef image, ImageRef highlighted);
    explicit ImageView(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }
    std::string kindName() const override { return "ImageView"; }

    const ImageRef& image() const { return image_; }
    void setImage(ImageRef image);
    const ImageRef& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(ImageRef image) { highlightedImage_ = std::move(image); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { highlighted_ = h; }
    // The image shown now (the highlighted one while highlighted, when there is one).
    ImageRef shownImage() const { return highlighted_ && highlightedImage_ ? highlightedImage_ : image_; }

    // The text that stands for the image in the terminal (">", "✓"); empty by default.
    std::string textPicture() const override { return textPicture_; }
    void setTextPicture(std::string text) { textPicture_ = std::move(text); }

    Size sizeThatFits(Size) const override { return image_ ? image_->size() : Size{}; }
    void drawRect(const Rect& rect) override;

private:
    ImageRef image_;
    ImageRef highlightedImage_;
    bool highlighted_ = false;
    std::string textPicture_;
};

}  // namespace platform
