/*
 * Puts process-wide toolkit state back by having each class that holds some clear its own; no
 * state is kept here. A class that gains such state needs its own call in reset(), or the state
 * carries over into the next test.
 */
#include "platform/Toolkit.hpp"

#include "platform/AlertView.hpp"
#include "platform/Driver.hpp"
#include "platform/Appearance.hpp"
#include "platform/Font.hpp"
#include "platform/Image.hpp"
#include "platform/MailComposeViewController.hpp"
#include "platform/MapView.hpp"
#include "platform/OutsideEvents.hpp"
#include "platform/PopoverController.hpp"
#include "platform/RemoteNotifications.hpp"
#include "platform/SystemSound.hpp"
#include "platform/TableView.hpp"
#include "platform/View.hpp"
#include "platform/ViewController.hpp"
#include "platform/Window.hpp"

namespace platform {

namespace {
// Reaches the protected first-responder reset.
struct ResponderReset : Responder {
    static void clear() { setCurrent(nullptr); }
};
}  // namespace

void Toolkit::reset() {
    ResponderReset::clear();
    AlertView::reset();
    PopoverController::reset();
    MailComposeViewController::reset();
    ComposeViewController::reset();
    ViewAnimation::reset();
    Application::reset();
    Image::clearCache();
    FontMetrics::setShared(nullptr);
    TableView::resetInconsistencies();
    // Null removes the installed observer, so later presentations no longer reach it.
    ViewController::setPresentationObserver(nullptr);
    // The shared object itself stays; only what it holds is reset.
    SystemSound::shared().reset();
    OutsideEvents::reset();
    RemoteNotifications::reset();
    Appearance::reset();
    Driver::removeAddedCommands();
    MapView::reset();
}

}  // namespace platform
