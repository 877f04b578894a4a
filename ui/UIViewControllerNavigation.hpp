#pragma once
// Where a screen stands in its navigation stack, and the hooks that keep the
// coordinator's modalViewShowing: once installed, every modal presentation
// and dismissal asked of a navigation screen sets and clears the flag before
// it happens. A presentation asked of a plain screen (a cover laid over the
// application) leaves the flag alone. Main thread only.

#include <memory>

namespace platform {
class NavigationController;
class ViewController;
}  // namespace platform

class UIViewControllerNavigation {
public:
    UIViewControllerNavigation() = delete;

    // Another screen was pushed over this one: its stack holds at least two
    // screens and it is the one just below the top.
    static bool viewHasBeenPushed(const platform::ViewController& controller);
    // The screen has no navigation screen, or is no longer in its stack.
    static bool viewHasBeenPopped(const platform::ViewController& controller);
    // The screen is its navigation screen's top screen.
    static bool isTopViewController(const platform::ViewController& controller);
    // The navigation screen the screen stands in, held; null when none.
    static std::shared_ptr<platform::NavigationController> navigationStackOf(const platform::ViewController& controller);

    // Installs the hooks as the platform's presentation observer; the
    // application delegate calls it first thing at launch. Calling it again
    // while they are installed changes nothing.
    static void hijack();
    // Whether the hooks are the installed presentation observer.
    static bool isHijacked();
};
