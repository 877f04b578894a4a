#pragma once
// Plain geometry values of the view toolkit: points, sizes and rectangles in
// points (y grows downwards), edge insets, text ranges in UTF-16 units, affine
// transforms and the (section, row) address of a table row.

#include <charconv>
#include <cmath>
#include <compare>
#include <cstdio>
#include <string>

namespace platform {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    Rect(Point o, Size s) : origin(o), size(s) {}
    bool operator==(const Rect&) const = default;

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return std::fmin(origin.x, origin.x + size.width); }
    double minY() const { return std::fmin(origin.y, origin.y + size.height); }
    double maxX() const { return std::fmax(origin.x, origin.x + size.width); }
    double maxY() const { return std::fmax(origin.y, origin.y + size.height); }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }

    // Half-open: the right and bottom edges are outside.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    bool intersects(const Rect& r) const {
        return !isEmpty() && !r.isEmpty() && minX() < r.maxX() && r.minX() < maxX() && minY() < r.maxY() &&
               r.minY() < maxY();
    }
    Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
    Rect insetBy(double dx, double dy) const {
        return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
    }
    std::string description() const;
};

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

// A range of text in UTF-16 code units, as the platform's text calls count.
struct Range {
    long location = 0;
    long length = 0;
    bool operator==(const Range&) const = default;
    long end() const { return location + length; }
};

// A 2-D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const AffineTransform&) const = default;

    static AffineTransform identity() { return {}; }
    static AffineTransform rotation(double radians) {
        double s = std::sin(radians), co = std::cos(radians);
        return {co, s, -s, co, 0, 0};
    }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    bool isIdentity() const { return *this == AffineTransform{}; }
    // The angle a rotation turns by, in radians (-pi, pi].
    double rotationAngle() const { return std::atan2(b, a); }
};

// The address of a row: section and row, compared section first.
struct IndexPath {
    int section = 0;
    int row = 0;
    static IndexPath indexPathForRow(int row, int section) { return IndexPath{section, row}; }
    auto operator<=>(const IndexPath&) const = default;
    bool operator==(const IndexPath&) const = default;
    std::string description() const { return std::to_string(section) + "." + std::to_string(row); }
};

// Writes `v` at `out` as printf's "%g" does (six significant digits, the
// shorter of fixed and exponent form) and returns the end of what it wrote;
// at most 13 characters. Without printf's parsing of a format, a drawing's
// many numbers are written several times faster.
inline char* writeNumber(char* out, char* end, double v) {
    return std::to_chars(out, end, v, std::chars_format::general, 6).ptr;
}

inline std::string Rect::description() const {
    char buf[64];
    char* const end = buf + sizeof buf;
    char* at = buf;
    *at++ = '(';
    for (double v : {origin.x, origin.y, size.width, size.height}) {
        if (at != buf + 1) {
            *at++ = ',';
            *at++ = ' ';
        }
        at = writeNumber(at, end, v);
    }
    *at++ = ')';
    return std::string(buf, at);
}

}  // namespace platform
