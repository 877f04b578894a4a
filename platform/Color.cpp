/*
 * Converts hue, saturation and brightness to red, green and blue, and makes and describes pattern
 * colours.
 */
#include "platform/Color.hpp"

#include <cmath>
#include <sstream>

namespace platform {

Color Color::hsba(double h, double s, double v, double a) {
    // Hue wraps around: 1.25 becomes 0.25. At full saturation and brightness that gives i = 1, f =
    // 0.5 and rgba(0.5, 1, 0).
    h = h - std::floor(h);
    double i = std::floor(h * 6);
    double f = h * 6 - i;
    double p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
    switch (static_cast<int>(i) % 6) {
        case 0: return rgba(v, t, p, a);
        case 1: return rgba(q, v, p, a);
        case 2: return rgba(p, v, t, a);
        case 3: return rgba(p, q, v, a);
        case 4: return rgba(t, p, v, a);
        default: return rgba(v, p, q, a);
    }
}

Color Color::pattern(const std::string& imageName) {
    // Readers of the plain channels get mid grey.
    Color c = white(0.5);
    c.pattern_ = imageName;
    return c;
}

std::string Color::description() const {
    if (isPattern()) return "pattern(" + pattern_ + ")";
    std::ostringstream out;
    out << "rgba(" << r_ << ", " << g_ << ", " << b_ << ", " << a_ << ")";
    return out.str();
}

}  // namespace platform
