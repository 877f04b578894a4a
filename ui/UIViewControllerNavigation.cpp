/*
 * Answers where a screen stands by comparing its address with those in its navigation stack, and
 * keeps the coordinator's modal flag up to date through one observer function. The queries change
 * nothing and can be called in any order. The flag follows presentations only once hijack() has
 * run.
 */
#include "ui/UIViewControllerNavigation.hpp"

#include <algorithm>

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/NavigationController.hpp"
#include "platform/ViewController.hpp"

namespace {

using HookFunction = void (*)(platform::ViewController&, bool);

// Told before each presentation (true) and dismissal (false) with the screen asked.
void modalPresentationHook(platform::ViewController& asked, bool presenting) {
    if (dynamic_cast<platform::NavigationController*>(&asked))
        PZPlinkoraSingleton::sharedPZPlinkora().setModalViewShowing(presenting);
}

}  // namespace

bool UIViewControllerNavigation::viewHasBeenPushed(const platform::ViewController& controller) {
    const platform::NavigationController* nav = controller.navigationController();
    if (!nav) return false;
    const auto& stack = nav->viewControllers();
    // The size test comes first so that size() - 2 cannot wrap on a short stack. In [A, B, C] only
    // B qualifies: A lies deeper and C is the top.
    return stack.size() >= 2 && stack[stack.size() - 2].get() == &controller;
}

bool UIViewControllerNavigation::viewHasBeenPopped(const platform::ViewController& controller) {
    const platform::NavigationController* nav = controller.navigationController();
    if (!nav) return true;
    const auto& stack = nav->viewControllers();
    return std::none_of(stack.begin(), stack.end(), [&](const auto& c) { return c.get() == &controller; });
}

bool UIViewControllerNavigation::isTopViewController(const platform::ViewController& controller) {
    const platform::NavigationController* nav = controller.navigationController();
    return nav && nav->topViewController() == &controller;
}

std::shared_ptr<platform::NavigationController> UIViewControllerNavigation::navigationStackOf(
    const platform::ViewController& controller) {
    platform::NavigationController* nav = controller.navigationController();
    return nav ? std::static_pointer_cast<platform::NavigationController>(nav->sharedController()) : nullptr;
}

void UIViewControllerNavigation::hijack() {
    if (isHijacked()) return;
    platform::ViewController::setPresentationObserver(&modalPresentationHook);
}

bool UIViewControllerNavigation::isHijacked() {
    const auto& observer = platform::ViewController::presentationObserver();
    // target() gives null when the observer is empty or holds a callable of another type, so the
    // pointer is tested before it is compared.
    const HookFunction* installed = observer.target<HookFunction>();
    return installed && *installed == &modalPresentationHook;
}
