#pragma once
// A colour: red, green, blue and alpha in 0-1, or a pattern that tiles a
// bundle image. "No colour" is std::optional<Color> without a value.

#include <optional>
#include <string>

namespace platform {

class Color {
public:
    Color() = default;
    static Color rgba(double r, double g, double b, double a = 1.0) { return Color(r, g, b, a); }
    // Hue, saturation and brightness in 0-1.
    static Color hsba(double h, double s, double b, double a = 1.0);
    static Color white(double w, double a = 1.0) { return Color(w, w, w, a); }
    static Color black() { return white(0); }
    static Color whiteColor() { return white(1); }
    static Color clear() { return white(0, 0); }
    static Color darkGray() { return white(1.0 / 3); }
    static Color gray() { return white(0.5); }
    static Color lightGray() { return white(2.0 / 3); }
    static Color redColor() { return rgba(1, 0, 0); }
    // A colour that tiles the named bundle image (drawn as its average here).
    static Color pattern(const std::string& imageName);

    double red() const { return r_; }
    double green() const { return g_; }
    double blue() const { return b_; }
    double alpha() const { return a_; }
    bool isPattern() const { return !pattern_.empty(); }
    const std::string& patternImageName() const { return pattern_; }
    Color withAlpha(double a) const {
        Color c = *this;
        c.a_ = a;
        return c;
    }

    bool operator==(const Color&) const = default;
    // "rgba(0.5, 0, 0, 1)" or "pattern(background_tile.png)".
    std::string description() const;

private:
    Color(double r, double g, double b, double a) : r_(r), g_(g), b_(b), a_(a) {}
    double r_ = 0, g_ = 0, b_ = 0, a_ = 1;
    std::string pattern_;
};

using OptionalColor = std::optional<Color>;

}  // namespace platform
