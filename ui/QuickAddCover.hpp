#pragma once
// The covers a list screen lays around its quick-add field while the field
// is edited: four transparent views (left, above, right and below the
// field's frame in the container) whose tap ends the editing. Main thread.

#include <functional>
#include <memory>
#include <vector>

#include "platform/View.hpp"

namespace QuickAddCover {

using Covers = std::vector<std::shared_ptr<platform::View>>;

// Removes `covers` and lays four new ones around `field` in `container`;
// the last three stretch with the container's width. A tap on any calls `tapped`.
void cover(Covers& covers, platform::View& field, platform::View& container, std::function<void()> tapped);
// Takes the covers off the screen. A cover's own tap may be running this:
// they are released on the next pass of the run loop.
void uncover(Covers& covers);

}  // namespace QuickAddCover
