/*
 * Gives the cover one opaque-looking background and no subviews: a paper pattern on a tablet, a
 * light grey on a phone.
 */
#include "app/LockedCover.hpp"

#include "platform/Color.hpp"
#include "platform/Device.hpp"
#include "platform/Window.hpp"

LockedCover::LockedCover(const std::string& nibName) : platform::ViewController(nibName) {}

void LockedCover::loadView() {
    auto view = std::make_shared<platform::View>(platform::Screen::applicationFrame());
    if (platform::Device::isPad()) view->setBackgroundColor(platform::Color::pattern("greypaper.png"));
    else view->setBackgroundColor(platform::Color::white(0.85));
    setView(view);
}
