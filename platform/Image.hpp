#pragma once
// Images: named bundle images (PNG files), their size in points and scale,
// stretchable caps and pieces cut out of a sprite. Headless: only the file's
// name and dimensions are kept. A missing or unreadable file is no image (null).

#include <memory>
#include <string>

#include "platform/Geometry.hpp"

namespace platform {

class Image {
public:
    // A bundle image by name ("icon.png", or "icon" for "icon.png"). On a
    // screen of scale 2 the "@2x" file is taken first when there is one.
    // Images are cached by name. A file's size comes from the bundle's list of
    // image sizes ("Images.index") when it names the file, else from the file;
    // null when neither has it (a name not found is remembered for the bundle
    // folder and scale it was looked for in). Files are read only as
    // Paths::openResource opens them: inside the bundle, where it is trusted.
    static std::shared_ptr<Image> imageNamed(const std::string& name);
    // An image from a file path; null when the file is missing or no PNG.
    static std::shared_ptr<Image> imageWithContentsOfFile(const std::string& path, double scale = 1.0);
    // An image made in code (drawings, tests), of a size in points.
    static std::shared_ptr<Image> imageWithSize(Size size, double scale = 1.0, std::string name = "");
    // Forgets the cache of named images and of names not found (tests).
    static void clearCache();

    const std::string& name() const { return name_; }
    Size size() const { return size_; }
    double scale() const { return scale_; }
    const EdgeInsets& capInsets() const { return caps_; }
    int leftCapWidth() const { return static_cast<int>(caps_.left); }
    int topCapHeight() const { return static_cast<int>(caps_.top); }

    // A copy that stretches between caps (right cap = width - left - 1, as the platform does).
    std::shared_ptr<Image> stretchableImageWithLeftCapWidth(int leftCapWidth, int topCapHeight) const;
    std::shared_ptr<Image> resizableImageWithCapInsets(EdgeInsets insets) const;
    // A piece of this image: `pixelRect` in pixels of the file, the piece's scale given.
    // Null when the rectangle lies outside the image.
    std::shared_ptr<Image> imageByCropping(Rect pixelRect, double scale) const;

    Image(std::string name, Size points, double scale) : name_(std::move(name)), size_(points), scale_(scale) {}

private:
    std::string name_;
    Size size_;
    double scale_ = 1;
    EdgeInsets caps_;
};

using ImageRef = std::shared_ptr<Image>;

}  // namespace platform
