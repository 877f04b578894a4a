// Property-list reading and writing for Value, through libplist.
//
// libplist keeps dates as seconds (and microseconds) since 2001-01-01 UTC in
// 32-bit fields; Value dates are seconds since 1970. A property list has no
// null: null entries are left out of arrays and dictionaries, and a null value
// on its own is written as an empty dictionary.
//
// Texts are UTF-8 both ways: a text that is not well-formed is repaired
// (platform/Utf8.hpp) when it is read and before it is written, so that
// libplist never writes a text it cannot read again.

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/Error.hpp"
#include "platform/Utf8.hpp"
#include "platform/Value.hpp"

namespace platform {

namespace {

constexpr double kSeconds1970To2001 = 978307200.0;
// Containers nested deeper than this are refused, so that hostile input cannot exhaust the stack.
constexpr std::uint32_t kMaxDepth = 512;

struct PlistDeleter {
    void operator()(void* p) const {
        if (p) plist_free(static_cast<plist_t>(p));
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

struct MallocDeleter {
    void operator()(char* p) const { std::free(p); }
};
using MallocString = std::unique_ptr<char, MallocDeleter>;

plist_t toPlist(const Value& v);

// The 32-bit fields reach from 1933 to 2069; dates beyond are held at the
// ends, when written and when read (libplist hands out a date beyond them,
// or not finite, as whatever its conversions make of it).
constexpr double kMaxSince2001 = 2147483647.0, kMinSince2001 = -2147483648.0;

double heldSince2001(double since2001) {
    if (!std::isfinite(since2001)) return 0;
    return std::clamp(since2001, kMinSince2001, kMaxSince2001);
}

plist_t newDate(Date date) {
    constexpr double kMax = kMaxSince2001;
    double since2001 = heldSince2001(date.secondsSince1970 - kSeconds1970To2001);
    double whole = std::floor(since2001);
    auto micro = static_cast<std::int64_t>(std::llround((since2001 - whole) * 1e6));
    if (micro >= 1000000 && whole < kMax) {
        whole += 1;
        micro -= 1000000;
    } else if (micro >= 1000000) {
        micro = 999999;
    }
    return plist_new_date(static_cast<std::int32_t>(whole), static_cast<std::int32_t>(micro));
}

plist_t toPlist(const Value& v) {
    switch (v.type()) {
        case Value::Type::Null: return nullptr;
        case Value::Type::Bool: return plist_new_bool(v.boolValue() ? 1 : 0);
        case Value::Type::Integer: return plist_new_uint(static_cast<std::uint64_t>(v.integerValue()));
        case Value::Type::Real: return plist_new_real(v.doubleValue());
        case Value::Type::String: return plist_new_string(wellFormedUTF8(v.string()).c_str());
        case Value::Type::Data: {
            const auto& bytes = v.data().bytes;
            return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
        case Value::Type::Date: return newDate(v.date());
        case Value::Type::Array: {
            plist_t array = plist_new_array();
            for (const auto& element : v.array())
                if (plist_t item = toPlist(element)) plist_array_append_item(array, item);
            return array;
        }
        case Value::Type::Dictionary: {
            plist_t dict = plist_new_dict();
            for (const auto& [key, element] : v.dictionary())
                if (plist_t item = toPlist(element)) plist_dict_set_item(dict, wellFormedUTF8(key).c_str(), item);
            return dict;
        }
    }
    return nullptr;
}

PlistPtr rootPlist(const Value& v) {
    plist_t root = toPlist(v);
    return PlistPtr(root ? root : plist_new_dict());
}

std::string takeString(char* s) {
    MallocString owned(s);
    return s ? std::string(s) : std::string();
}

// A text as read, made well-formed UTF-8; `repaired` is set when that changed it.
std::string readText(std::string_view bytes, bool& repaired) {
    bool changed = false;
    std::string text = wellFormedUTF8(bytes, &changed);
    repaired = repaired || changed;
    return text;
}

std::string takeText(char* s, bool& repaired) { return readText(takeString(s), repaired); }


struct TooDeep {};

Value fromPlist(plist_t node, int depth, bool& repaired) {
    if (depth > static_cast<int>(kMaxDepth)) throw TooDeep{};
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            std::uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value(b != 0);
        }
        case PLIST_UINT: {
            std::uint64_t u = 0;
            plist_get_uint_val(node, &u);
            return Value(static_cast<std::int64_t>(u));
        }
        case PLIST_UID: {
            std::uint64_t u = 0;
            plist_get_uid_val(node, &u);
            return Value(static_cast<std::int64_t>(u));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return Value(d);
        }
        case PLIST_STRING: {
            // Read in place: libplist's copying reader aborts the process
            // when a damaged list's string does not measure the length it
            // claims (bytes that are not ASCII in an ASCII string).
            std::uint64_t length = 0;
            const char* s = plist_get_string_ptr(node, &length);
            return Value(readText(s ? std::string_view(s, ::strnlen(s, static_cast<std::size_t>(length)))
                                    : std::string_view(),
                                  repaired));
        }
        case PLIST_KEY: {
            char* s = nullptr;
            plist_get_key_val(node, &s);
            return Value(takeText(s, repaired));
        }
        case PLIST_DATA: {
            char* bytes = nullptr;
            std::uint64_t length = 0;
            plist_get_data_val(node, &bytes, &length);
            MallocString owned(bytes);
            Data data;
            if (bytes) data.bytes.assign(bytes, bytes + length);
            return Value(std::move(data));
        }
        case PLIST_DATE: {
            std::int32_t sec = 0, usec = 0;
            plist_get_date_val(node, &sec, &usec);
            // libplist cuts the seconds toward zero and gives the fraction
            // without its sign: a date before 2001 is whole seconds minus the
            // fraction. (Within the second before 2001 the sign is lost.)
            double since2001 = sec < 0 ? sec - usec / 1e6 : sec + usec / 1e6;
            return Value(Date{heldSince2001(since2001) + kSeconds1970To2001});
        }
        case PLIST_ARRAY: {
            Array array;
            std::uint32_t n = plist_array_get_size(node);
            array.reserve(n);
            for (std::uint32_t i = 0; i < n; ++i) array.push_back(fromPlist(plist_array_get_item(node, i), depth + 1, repaired));
            return Value(std::move(array));
        }
        case PLIST_DICT: {
            Dictionary dict;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            std::unique_ptr<void, void (*)(void*)> ownedIter(it, std::free);
            while (it) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                if (!key) break;
                std::string k = takeText(key, repaired);
                if (item) dict[k] = fromPlist(item, depth + 1, repaired);
            }
            return Value(std::move(dict));
        }
        default: return Value();
    }
}

// libplist builds its tree recursively and copies objects that a binary list
// shares between containers, so hostile input could exhaust the stack or the
// memory before we see the tree. These checks look at the shape first.
constexpr std::uint64_t kMaxNodes = 250000;

std::uint64_t readBigEndian(const std::uint8_t* p, unsigned size) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < size; ++i) v = v << 8 | p[i];
    return v;
}

// A binary list as its trailer describes it: the offset table and the objects it points at.
struct BinaryLayout {
    const std::uint8_t* p = nullptr;
    std::size_t n = 0;
    unsigned offsetSize = 0, refSize = 0;
    std::uint64_t count = 0, top = 0, table = 0;

    // False when the trailer does not describe a table that lies inside the data.
    bool read(const std::uint8_t* bytes, std::size_t size) {
        p = bytes;
        n = size;
        if (n < 8 + 32) return false;
        const std::uint8_t* trailer = p + n - 32;
        offsetSize = trailer[6];
        refSize = trailer[7];
        count = readBigEndian(trailer + 8, 8);
        top = readBigEndian(trailer + 16, 8);
        table = readBigEndian(trailer + 24, 8);
        return !(offsetSize == 0 || offsetSize > 8 || refSize == 0 || refSize > 8 || count == 0 || count > n ||
                 top >= count || table >= n || count > (n - table) / offsetSize);
    }

    // Where object `object` starts (n or more when outside the data).
    std::uint64_t objectStart(std::uint64_t object) const {
        return readBigEndian(p + table + object * offsetSize, offsetSize);
    }

    // The count in the marker at `at` (its low four bits, or the integer that
    // follows when they are all set) and where the object's contents begin;
    // false when the count cannot be read.
    bool objectCount(std::uint64_t at, std::uint64_t& length, std::uint64_t& contents) const {
        if (at >= n) return false;
        length = p[at] & 0xF;
        contents = at + 1;
        if (length != 0xF) return true;
        if (contents >= n || (p[contents] >> 4) != 1) return false;
        unsigned size = 1u << (p[contents] & 0xF);
        if (size > 8 || size > n - contents - 1) return false;
        length = readBigEndian(p + contents + 1, size);
        contents += 1 + size;
        return true;
    }
};

// Depth and expanded size of a binary list; damage that libplist refuses on its own is let through.
bool binaryShapeAcceptable(const std::uint8_t* p, std::size_t n) {
    BinaryLayout layout;
    if (!layout.read(p, n)) return true;
    const std::uint64_t count = layout.count;
    const unsigned refSize = layout.refSize;

    auto children = [&](std::uint64_t object, std::vector<std::uint64_t>& out) {
        out.clear();
        std::uint64_t at = layout.objectStart(object);
        if (at >= n) return;
        unsigned kind = p[at] >> 4;
        if (kind != 0xA && kind != 0xC && kind != 0xD) return;  // array, set, dictionary
        std::uint64_t length = 0, pos = 0;
        if (!layout.objectCount(at, length, pos) || length > n) return;
        std::uint64_t refs = kind == 0xD ? length * 2 : length;
        if (refs > (n - pos) / refSize) return;
        for (std::uint64_t k = 0; k < refs; ++k) {
            std::uint64_t ref = readBigEndian(p + pos + k * refSize, refSize);
            if (ref < count) out.push_back(ref);
        }
    };

    enum : std::uint8_t { Unseen, Open, Done };
    std::vector<std::uint8_t> state(count, Unseen);
    std::vector<std::uint32_t> height(count, 0);
    std::vector<std::uint64_t> nodes(count, 0);
    struct Frame {
        std::uint64_t object;
        std::vector<std::uint64_t> kids;
        std::size_t next = 0;
        std::uint32_t height = 0;
        std::uint64_t nodes = 1;
    };
    std::vector<Frame> stack;
    auto open = [&](std::uint64_t object) {
        Frame f{object, {}};
        children(object, f.kids);
        state[object] = Open;
        stack.push_back(std::move(f));
    };
    auto absorb = [&](Frame& f, std::uint64_t child) {
        f.height = std::max(f.height, height[child]);
        f.nodes += nodes[child];
        return f.nodes <= kMaxNodes && stack.size() + height[child] <= kMaxDepth + 1;
    };
    open(layout.top);
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.kids.size()) {
            std::uint64_t child = f.kids[f.next++];
            if (state[child] == Open) return false;  // a container inside itself
            if (state[child] == Done) {
                if (!absorb(f, child)) return false;
                continue;
            }
            if (stack.size() > kMaxDepth) return false;
            open(child);
            continue;
        }
        std::uint64_t object = f.object;
        height[object] = f.height + 1;
        nodes[object] = f.nodes;
        state[object] = Done;
        stack.pop_back();
        if (!stack.empty() && !absorb(stack.back(), object)) return false;
    }
    return true;
}

// libplist aborts when it hands out a text that holds a NUL character, so
// the texts are screened before it reads them: an XML list holds no NUL byte
// at all (XML allows none; a character reference to one libplist refuses
// itself), and no text object of a binary list (8-bit or UTF-16, keys
// included) holds a NUL unit. A binary list whose texts cannot all be found
// this way is refused as damaged.
enum class Texts { Acceptable, HoldNUL, Unreadable };

Texts binaryTexts(const std::uint8_t* p, std::size_t n) {
    BinaryLayout layout;
    if (!layout.read(p, n)) return Texts::Unreadable;
    for (std::uint64_t object = 0; object < layout.count; ++object) {
        std::uint64_t at = layout.objectStart(object);
        if (at >= n) continue;  // libplist refuses such an object when it is used
        unsigned kind = p[at] >> 4;
        if (kind != 0x5 && kind != 0x6) continue;  // 8-bit and UTF-16 texts
        std::uint64_t length = 0, contents = 0;
        if (!layout.objectCount(at, length, contents)) return Texts::Unreadable;
        const std::uint64_t unit = kind == 0x5 ? 1 : 2;
        if (length > (n - contents) / unit) return Texts::Unreadable;
        for (std::uint64_t k = 0; k < length; ++k) {
            const std::uint8_t* c = p + contents + k * unit;
            if (c[0] == 0 && (unit == 1 || c[1] == 0)) return Texts::HoldNUL;
        }
    }
    return Texts::Acceptable;
}

Texts xmlTexts(const std::uint8_t* p, std::size_t n) {
    return std::memchr(p, 0, n) ? Texts::HoldNUL : Texts::Acceptable;
}

// Element nesting of an XML list (comments, CDATA and declarations skipped).
bool xmlShapeAcceptable(const std::uint8_t* p, std::size_t n) {
    auto startsWith = [&](std::size_t i, const char* s) {
        std::size_t len = std::strlen(s);
        return i + len <= n && std::memcmp(p + i, s, len) == 0;
    };
    auto skipPast = [&](std::size_t i, const char* end) {
        std::size_t len = std::strlen(end);
        for (; i + len <= n; ++i)
            if (std::memcmp(p + i, end, len) == 0) return i + len;
        return n;
    };
    long depth = 0;
    for (std::size_t i = 0; i < n;) {
        if (p[i] != '<') {
            ++i;
        } else if (startsWith(i, "<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (startsWith(i, "<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (startsWith(i, "<?") || startsWith(i, "<!")) {
            i = skipPast(i + 2, ">");
        } else if (startsWith(i, "</")) {
            --depth;
            i = skipPast(i + 2, ">");
        } else {
            std::size_t end = skipPast(i + 1, ">");
            if (!(end >= 2 && end <= n && p[end - 2] == '/') && ++depth > static_cast<long>(kMaxDepth) + 2) return false;
            i = end;
        }
    }
    return true;
}

bool looksBinary(const std::uint8_t* p, std::size_t n) { return n >= 8 && std::memcmp(p, "bplist00", 8) == 0; }

bool looksXML(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) i = 3;  // UTF-8 byte-order mark
    while (i < n && (p[i] == ' ' || p[i] == '\t' || p[i] == '\r' || p[i] == '\n')) ++i;
    return i < n && p[i] == '<';
}

std::optional<Value> parse(const std::uint8_t* p, std::size_t n, Error* error, bool* repairedText) {
    bool binary = looksBinary(p, n);
    if (!binary && !looksXML(p, n)) {
        setError(error, Error(kPropertyListErrorDomain, kPropertyListUnknownFormat,
                              "The data is not a property list."));
        return std::nullopt;
    }
    if (n > UINT32_MAX) {
        setError(error, Error(kPropertyListErrorDomain, kPropertyListMalformed, "The property list is too large."));
        return std::nullopt;
    }
    if (!(binary ? binaryShapeAcceptable(p, n) : xmlShapeAcceptable(p, n))) {
        setError(error, Error(kPropertyListErrorDomain, kPropertyListMalformed,
                              "The property list is nested too deeply or too large."));
        return std::nullopt;
    }
    switch (binary ? binaryTexts(p, n) : xmlTexts(p, n)) {
        case Texts::Acceptable: break;
        case Texts::HoldNUL:
            setError(error, Error(kPropertyListErrorDomain, kPropertyListMalformed,
                                  "The property list holds a NUL character in a text."));
            return std::nullopt;
        case Texts::Unreadable:
            setError(error, Error(kPropertyListErrorDomain, kPropertyListMalformed,
                                  "The binary property list is damaged."));
            return std::nullopt;
    }
    plist_t root = nullptr;
    const char* bytes = reinterpret_cast<const char*>(p);
    if (binary)
        plist_from_bin(bytes, static_cast<std::uint32_t>(n), &root);
    else
        plist_from_xml(bytes, static_cast<std::uint32_t>(n), &root);
    PlistPtr owned(root);
    if (!root) {
        setError(error, Error(kPropertyListErrorDomain, kPropertyListMalformed,
                              binary ? "The binary property list is damaged." : "The XML property list is damaged."));
        return std::nullopt;
    }
    try {
        bool repaired = false;
        Value value = fromPlist(root, 0, repaired);
        if (repairedText) *repairedText = repaired;
        return value;
    } catch (const TooDeep&) {
        setError(error, Error(kPropertyListErrorDomain, kPropertyListMalformed, "The property list is nested too deeply."));
        return std::nullopt;
    }
}

}  // namespace

std::optional<Value> Value::fromPropertyList(const std::vector<std::uint8_t>& bytes, Error* error, bool* repairedText) {
    return parse(bytes.data(), bytes.size(), error, repairedText);
}

std::optional<Value> Value::fromPropertyList(const std::string& text, Error* error, bool* repairedText) {
    return parse(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), error, repairedText);
}

std::optional<Value> Value::fromPropertyListFile(const std::string& path, Error* error) {
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in) {
        setError(error, Error("PropertyListErrorDomain", 260, "The file could not be opened"));
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return fromPropertyList(bytes, error);
}

std::string Value::toXMLPropertyList() const {
    PlistPtr root = rootPlist(*this);
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    std::string out = xml ? std::string(xml, length) : std::string();
    if (xml) plist_to_xml_free(xml);
    return out;
}

std::vector<std::uint8_t> Value::toBinaryPropertyList() const {
    PlistPtr root = rootPlist(*this);
    char* bin = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root.get(), &bin, &length);
    std::vector<std::uint8_t> out;
    if (bin) out.assign(bin, bin + length);
    if (bin) plist_to_bin_free(bin);
    return out;
}

}  // namespace platform
