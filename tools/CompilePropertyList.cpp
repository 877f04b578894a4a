// Rewrites a property list file in the binary format, in place: the bundle's
// settings defaults are read at every launch, and the binary form reads in
// about half the instructions of the XML one (no text to scan and unescape).
// The values do not change. Usage: CompilePropertyList <file>

#include <plist/plist.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: CompilePropertyList <file>\n");
        return 2;
    }
    const std::string path = argv[1];
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && !in) {
        std::fprintf(stderr, "CompilePropertyList: cannot read %s\n", path.c_str());
        return 1;
    }
    in.close();
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    if (!root) {
        std::fprintf(stderr, "CompilePropertyList: %s is not a property list\n", path.c_str());
        return 1;
    }
    char* binary = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &binary, &length);
    plist_free(root);
    if (!binary) {
        std::fprintf(stderr, "CompilePropertyList: %s cannot be written in the binary format\n", path.c_str());
        return 1;
    }
    // Written beside it and moved over it, so that the file is never half written.
    const std::string written = path + ".binary";
    std::ofstream out(written, std::ios::binary | std::ios::trunc);
    out.write(binary, static_cast<std::streamsize>(length));
    plist_to_bin_free(binary);
    out.close();
    if (!out || std::rename(written.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "CompilePropertyList: cannot write %s\n", path.c_str());
        std::remove(written.c_str());
        return 1;
    }
    return 0;
}
