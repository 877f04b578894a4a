#pragma once
// The one byte hash of the value objects that screens compare (list
// descriptors, selection snapshots, list-tree groups): each hashes a packed
// little-endian record of its fields with it. Hash values live only in memory.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline std::uint32_t pzByteHash(const std::uint8_t* bytes, std::size_t length) {
    std::uint32_t h = 0xAAAAAAAAu;
    for (std::size_t i = 0; i < length; ++i) {
        std::uint32_t b = bytes[i];
        if ((i & 1) == 0)
            h ^= (h << 7) ^ (b * (h >> 3));
        else
            h ^= ~((h << 11) + (b ^ (h >> 5)));
    }
    return h;
}

// A fixed-size record being packed for pzByteHash.
template <std::size_t N>
class PZHashRecord {
public:
    void word(std::uint32_t w) {
        for (int i = 0; i < 4 && n_ < N; ++i) bytes_[n_++] = static_cast<std::uint8_t>(w >> (8 * i));
    }
    void integer(std::int32_t v) { word(static_cast<std::uint32_t>(v)); }
    void half(std::uint16_t v) {
        byte(static_cast<std::uint8_t>(v));
        byte(static_cast<std::uint8_t>(v >> 8));
    }
    void byte(std::uint8_t b) {
        if (n_ < N) bytes_[n_++] = b;
    }
    void real(float f) {
        std::uint32_t w;
        std::memcpy(&w, &f, 4);
        word(w);
    }
    void real(double d) {
        std::uint64_t w;
        std::memcpy(&w, &d, 8);
        word(static_cast<std::uint32_t>(w));
        word(static_cast<std::uint32_t>(w >> 32));
    }
    void pointer(const void* p) { word(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p))); }
    std::uint32_t hash() const { return pzByteHash(bytes_, N); }

private:
    std::uint8_t bytes_[N] = {};
    std::size_t n_ = 0;
};

// The text hash that feeds the text words of those records.
inline std::uint32_t pzTextHash(const std::string& text) {
    // FNV-1a, 32 bits.
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

inline std::uint32_t pzTextListHash(const std::vector<std::string>& texts) {
    std::uint32_t h = 2166136261u;
    for (const std::string& text : texts) {
        h = (h ^ pzTextHash(text)) * 16777619u;
    }
    return h;
}
