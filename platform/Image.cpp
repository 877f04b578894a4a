#include "platform/Image.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <map>
#include <set>

#include "platform/Device.hpp"
#include "platform/Paths.hpp"

namespace platform {

namespace {

std::map<std::string, std::shared_ptr<Image>>& cache() {
    static auto* c = new std::map<std::string, std::shared_ptr<Image>>();
    return *c;
}

// Names asked for and not found, with the bundle folder and scale they were
// looked for in: a screen asks for a missing icon at every cell it makes, and
// each look-up would try to open two files.
std::set<std::string>& misses() {
    static auto* m = new std::set<std::string>();
    return *m;
}

// Reads the pixel size from a PNG file's header; false when it is no PNG.
bool readPngSize(const std::string& path, unsigned& width, unsigned& height) {
    // Only the first 24 bytes: read straight from the file, without a stream's buffer.
    std::array<unsigned char, 24> h{};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t got = 0;
    while ((got = ::pread(fd, h.data(), h.size(), 0)) < 0 && errno == EINTR) {
    }
    ::close(fd);
    if (got != static_cast<ssize_t>(h.size())) return false;
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (int i = 0; i < 8; ++i)
        if (h[static_cast<size_t>(i)] != sig[i]) return false;
    if (h[12] != 'I' || h[13] != 'H' || h[14] != 'D' || h[15] != 'R') return false;
    auto be = [&](size_t at) {
        return (unsigned(h[at]) << 24) | (unsigned(h[at + 1]) << 16) | (unsigned(h[at + 2]) << 8) | unsigned(h[at + 3]);
    };
    width = be(16);
    height = be(20);
    return width > 0 && height > 0;
}

// `name` in `folder`, joined as std::filesystem's operator/ joins them (an
// absolute name stands alone), by string: the first screens ask for some
// hundred images, and building paths was most of the time they took.
std::string inFolder(const std::string& folder, const std::string& name) {
    if (!name.empty() && name.front() == '/') return name;
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::string& path, double scale) {
    unsigned w = 0, h = 0;
    if (!readPngSize(path, w, h)) return nullptr;
    if (scale <= 0) scale = 1;
    // The file name: what follows the last slash (as std::filesystem has it), without building a path.
    return std::make_shared<Image>(path.substr(path.rfind('/') + 1), Size{w / scale, h / scale}, scale);
}

std::shared_ptr<Image> Image::imageNamed(const std::string& name) {
    if (name.empty()) return nullptr;
    // "icon" and "icon.png" are one image. The extension is the file name's
    // from its last dot, as std::filesystem has it (none for ".png", "." or
    // ".."), found without building a path: screens ask for their images
    // often, and most of the asking is answered by the cache.
    const std::size_t nameStart = name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1;
    const std::string_view fileName = std::string_view(name).substr(nameStart);
    const std::size_t dot = fileName == ".." ? std::string_view::npos : fileName.rfind('.');
    const bool hasExtension = dot != std::string_view::npos && dot != 0;
    std::string ext = hasExtension ? std::string(fileName.substr(dot)) : ".png";
    std::string stem = hasExtension ? name.substr(0, nameStart + dot) : name;
    std::string key = stem + ext;
    auto& c = cache();
    if (auto it = c.find(key); it != c.end()) return it->second;
    const std::string bundle = Paths::bundle();
    const bool doubled = Device::screenScale() >= 2;
    const std::string missKey = bundle + (doubled ? "\n2\n" : "\n1\n") + key;
    if (misses().count(missKey)) return nullptr;
    std::shared_ptr<Image> image;
    if (doubled) image = imageWithContentsOfFile(inFolder(bundle, stem + "@2x" + ext), 2.0);
    if (!image) image = imageWithContentsOfFile(inFolder(bundle, key), 1.0);
    if (image) {
        image->name_ = key;
        c[key] = image;
    } else {
        misses().insert(missKey);
    }
    return image;
}

std::shared_ptr<Image> Image::imageWithSize(Size size, double scale, std::string name) {
    return std::make_shared<Image>(std::move(name), size, scale <= 0 ? 1 : scale);
}

void Image::clearCache() {
    cache().clear();
    misses().clear();
}

std::shared_ptr<Image> Image::stretchableImageWithLeftCapWidth(int left, int top) const {
    auto copy = std::make_shared<Image>(*this);
    copy->caps_ = EdgeInsets{double(top), double(left), top > 0 ? size_.height - top - 1 : 0,
                             left > 0 ? size_.width - left - 1 : 0};
    return copy;
}

std::shared_ptr<Image> Image::resizableImageWithCapInsets(EdgeInsets insets) const {
    auto copy = std::make_shared<Image>(*this);
    copy->caps_ = insets;
    return copy;
}

std::shared_ptr<Image> Image::imageByCropping(Rect pixelRect, double scale) const {
    Rect whole(0, 0, size_.width * scale_, size_.height * scale_);
    if (pixelRect.isEmpty() || pixelRect.minX() < 0 || pixelRect.minY() < 0 || pixelRect.maxX() > whole.maxX() + 1e-9 ||
        pixelRect.maxY() > whole.maxY() + 1e-9)
        return nullptr;
    if (scale <= 0) scale = 1;
    return std::make_shared<Image>(name_ + pixelRect.description(),
                                   Size{pixelRect.width() / scale, pixelRect.height() / scale}, scale);
}

}  // namespace platform
