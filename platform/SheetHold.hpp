#pragma once
// Holding the alerts and action sheets back: while the condition answers
// true (a screen that must be answered first is up, such as the passcode
// request) every sheet shown waits: none is in front to be drawn or
// answered (ButtonSheet::frontmostSheet and AlertView::frontmostAlert answer
// none), and they come up in their order once it answers false. One
// condition at a time; an empty one holds nothing. Main thread only.

#include <functional>

namespace platform {

void holdSheetsWhile(std::function<bool()> condition);
bool sheetsHeld();

}  // namespace platform
