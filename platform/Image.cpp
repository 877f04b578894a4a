#include "platform/Image.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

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

// Reads the pixel size from the header of the PNG file open on `fd`; false when it is no PNG.
bool readPngSize(int fd, unsigned& width, unsigned& height) {
    // Only the first 24 bytes: read straight from the file, without a stream's buffer.
    std::array<unsigned char, 24> h{};
    ssize_t got = 0;
    while ((got = ::pread(fd, h.data(), h.size(), 0)) < 0 && errno == EINTR) {
    }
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

// The image of the PNG file open on `fd` (closed here), named `path`'s file name; null when it is no PNG.
std::shared_ptr<Image> imageOfOpenFile(int fd, const std::string& path, double scale) {
    if (fd < 0) return nullptr;
    unsigned w = 0, h = 0;
    const bool png = readPngSize(fd, w, h);
    ::close(fd);
    if (!png) return nullptr;
    if (scale <= 0) scale = 1;
    // The file name: what follows the last slash (as std::filesystem has it), without building a path.
    return std::make_shared<Image>(path.substr(path.rfind('/') + 1), Size{w / scale, h / scale}, scale);
}

// The sizes of a bundle folder's images as its build listed them
// ("Images.index": "<file name> <width> <height>" in pixels a line, sorted by
// file name), read once per folder: the first screens ask for some hundred
// images, and opening each file for its size took most of that time. A file
// the list lacks (or a folder without one) is read as before.
class SizeIndex {
public:
    // Reads the folder's list, unless it is the folder last read.
    void use(const std::string& folder) {
        if (folder_ == folder) return;
        forget();
        folder_ = folder;
        // Read directly: through a stream's buffer it took several times as
        // long. Only from a bundle that is trusted (Paths), as every file of it.
        const auto bytes = Paths::contentsOfResource("Images.index", "");
        if (!bytes) return;
        text_.assign(bytes->begin(), bytes->end());
        const std::string_view all(text_);
        for (std::size_t at = 0; at < all.size();) {
            std::size_t end = all.find('\n', at);
            if (end == std::string_view::npos) end = all.size();
            addLine(all.substr(at, end - at));
            at = end + 1;
        }
        // Kept sorted by its writer; a list out of order is not trusted.
        for (std::size_t i = 1; i < entries_.size(); ++i)
            if (!(entries_[i - 1].file < entries_[i].file)) {
                entries_.clear();
                return;
            }
    }

    void forget() {
        folder_.reset();
        text_.clear();
        entries_.clear();
    }

    bool find(std::string_view file, unsigned& width, unsigned& height) const {
        auto it = std::lower_bound(entries_.begin(), entries_.end(), file,
                                   [](const Entry& e, std::string_view f) { return e.file < f; });
        if (it == entries_.end() || it->file != file) return false;
        width = it->width;
        height = it->height;
        return true;
    }

private:
    struct Entry {
        std::string_view file;
        unsigned width;
        unsigned height;
    };

    // A line that is not "<name> <width> <height>" with sizes above zero is left out.
    void addLine(std::string_view line) {
        const std::size_t space = line.find(' ');
        if (space == 0 || space == std::string_view::npos) return;
        Entry e{line.substr(0, space), 0, 0};
        const char* p = line.data() + space + 1;
        const char* const end = line.data() + line.size();
        auto [afterWidth, widthError] = std::from_chars(p, end, e.width);
        if (widthError != std::errc() || afterWidth == end || *afterWidth != ' ') return;
        auto [afterHeight, heightError] = std::from_chars(afterWidth + 1, end, e.height);
        if (heightError != std::errc() || afterHeight != end || e.width == 0 || e.height == 0) return;
        entries_.push_back(e);
    }

    std::optional<std::string> folder_;   // the folder read last, none after forget()
    std::string text_;
    std::vector<Entry> entries_;
};

SizeIndex& sizeIndex() {
    static auto* index = new SizeIndex();
    return *index;
}

// A bundle image's file (`file` as named in `bundle`): its size from the
// folder's list when it has the file, else from the file.
std::shared_ptr<Image> bundleImage(const std::string& bundle, const std::string& file, double scale) {
    SizeIndex& index = sizeIndex();
    index.use(bundle);
    unsigned w = 0, h = 0;
    if (index.find(file, w, h)) return std::make_shared<Image>(file, Size{w / scale, h / scale}, scale);
    return imageOfOpenFile(Paths::openResource(file, ""), file, scale);
}

}  // namespace

std::shared_ptr<Image> Image::imageWithContentsOfFile(const std::string& path, double scale) {
    return imageOfOpenFile(::open(path.c_str(), O_RDONLY | O_CLOEXEC), path, scale);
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
    if (doubled) image = bundleImage(bundle, stem + "@2x" + ext, 2.0);
    if (!image) image = bundleImage(bundle, key, 1.0);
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
    sizeIndex().forget();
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
