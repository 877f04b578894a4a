#pragma once
// The view of a screen presented on its own with a title bar of its own
// (built in code by its interface file): a view of the given size that
// stretches with its container, a 44-point navigation bar across its top.
// Main thread only.

#include <memory>

#include "platform/View.hpp"

namespace pztitlebar {

inline constexpr double kBarHeight = 44;

std::shared_ptr<platform::View> screenViewWithTitleBar(double width, double height);

}  // namespace pztitlebar
