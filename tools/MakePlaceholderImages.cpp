// Writes the bundle's placeholder images: no artwork is kept in the
// repository, so every image the application names is made here as a plain
// PNG of the right size in points, once at scale 1 and once as "@2x".
// Usage: MakePlaceholderImages <list file> <bundle folder> <stamp file>
// Each line of the list: <name without .png> <width> <height> (points); '#' starts a comment.
// Also writes the bundle's list of image sizes, "Images.index": one line an
// image file, "<file name> <width> <height>" in pixels, sorted by file name,
// so that the application learns an image's size without opening its file.

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc32(body.data(), body.size()));
}

// A grey RGBA image of one shade, its pixels stored uncompressed in zlib form.
std::vector<std::uint8_t> png(unsigned width, unsigned height, std::uint8_t shade) {
    std::vector<std::uint8_t> raw;
    raw.reserve((std::size_t(width) * 4 + 1) * height);
    for (unsigned y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (unsigned x = 0; x < width; ++x) raw.insert(raw.end(), {shade, shade, shade, 255});
    }
    std::vector<std::uint8_t> z = {0x78, 0x01};
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    std::size_t at = 0;
    do {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(n & 0xFF));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n & 0xFF));
        z.push_back(static_cast<std::uint8_t>((~n >> 8) & 0xFF));
        z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
        at += n;
    } while (at < raw.size());
    put32(z, (b << 16) | a);

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put32(header, width);
    put32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

bool write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <list file> <bundle folder> <stamp file>\n", argv[0]);
        return 2;
    }
    std::ifstream list(argv[1]);
    if (!list) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const std::filesystem::path bundle(argv[2]);
    std::error_code ec;
    std::filesystem::create_directories(bundle, ec);
    std::string line;
    int lineNumber = 0, count = 0;
    std::map<std::string, std::pair<unsigned, unsigned>> sizes;   // by file name; a name listed again is written again
    while (std::getline(list, line)) {
        ++lineNumber;
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        std::string name;
        unsigned width = 0, height = 0;
        if (!(fields >> name)) continue;
        if (!(fields >> width >> height) || width == 0 || height == 0) {
            std::fprintf(stderr, "%s:%d: expected <name> <width> <height>\n", argv[1], lineNumber);
            return 1;
        }
        const auto shade = static_cast<std::uint8_t>(96 + (std::hash<std::string>{}(name) % 128));
        if (!write(bundle / (name + ".png"), png(width, height, shade)) ||
            !write(bundle / (name + "@2x.png"), png(width * 2, height * 2, shade))) {
            std::fprintf(stderr, "cannot write %s\n", name.c_str());
            return 1;
        }
        sizes[name + ".png"] = {width, height};
        sizes[name + "@2x.png"] = {width * 2, height * 2};
        ++count;
    }
    std::ofstream index(bundle / "Images.index", std::ios::trunc);
    for (const auto& [file, size] : sizes) index << file << ' ' << size.first << ' ' << size.second << '\n';
    if (!index.flush()) {
        std::fprintf(stderr, "cannot write %s\n", (bundle / "Images.index").c_str());
        return 1;
    }
    std::ofstream stamp(argv[3], std::ios::trunc);
    stamp << count << " placeholder images\n";
    return stamp ? 0 : 1;
}
