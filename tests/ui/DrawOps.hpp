#pragma once
// The recorded drawing operations of the toolkit's draw pass, written as the
// test expects them, so that drawings are compared by their geometry.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/Color.hpp"
#include "platform/View.hpp"

namespace drawops {

inline std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}
inline std::string move(double x, double y) { return "move " + num(x) + " " + num(y); }
inline std::string line(double x, double y) { return "line " + num(x) + " " + num(y); }
inline std::string arc(double cx, double cy, double r, double from, double to, bool clockwise) {
    return "arc " + num(cx) + " " + num(cy) + " r " + num(r) + " from " + num(from) + " to " + num(to) +
           (clockwise ? " clockwise" : "");
}
inline std::string fillColor(const platform::Color& c) { return "fill color " + c.description(); }
inline std::string shadow(double dx, double dy, double blur, const platform::OptionalColor& c) {
    return "shadow " + num(dx) + " " + num(dy) + " blur " + num(blur) + " " + (c ? c->description() : "none");
}
inline std::string noShadow() { return shadow(0, 0, 0, std::nullopt); }

// What the view draws now, in a rectangle of its bounds.
inline std::vector<std::string> drawingOf(platform::View& view) {
    view.setNeedsDisplay();
    view.displayIfNeeded();
    return view.lastDrawing();
}

}  // namespace drawops
