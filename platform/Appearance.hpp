#pragma once
// The appearance registry: what the application installs as the look of every
// bar and control of a kind (the platform's appearance proxies). A kind can
// be styled everywhere or only inside a container kind (bar buttons inside
// navigation bars). Title attributes are kept per control state, tints per
// kind. Nothing is drawn from it here: the toolkit is headless; tests read it.

#include <map>
#include <optional>
#include <tuple>

#include "platform/Color.hpp"
#include "platform/Geometry.hpp"

namespace platform {

enum class AppearanceKind { Any, NavigationBar, Toolbar, BarButtonItem, SegmentedControl, TabBar };

// Text attributes of titles: each unset part keeps the platform's own.
struct TextAttributes {
    OptionalColor textColor;
    OptionalColor textShadowColor;
    std::optional<Size> textShadowOffset;
    bool operator==(const TextAttributes&) const = default;
};

class Appearance {
public:
    // `container` Any: the kind everywhere.
    static void setTitleTextAttributes(AppearanceKind kind, AppearanceKind container, const TextAttributes& attributes,
                                       unsigned controlState = 0);
    static std::optional<TextAttributes> titleTextAttributes(AppearanceKind kind, AppearanceKind container,
                                                             unsigned controlState = 0);
    static void setTintColor(AppearanceKind kind, AppearanceKind container, OptionalColor color);
    // No value when none was installed.
    static OptionalColor tintColor(AppearanceKind kind, AppearanceKind container);
    // How many tints are installed, over all kinds (tests).
    static int tintCount();

    // Forgets everything installed (tests).
    static void reset();
};

}  // namespace platform
