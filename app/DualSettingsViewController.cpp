/*
 * Builds a pane with a toolbar above a single page and leaves the page change to DetailSlide::run,
 * giving it the two rectangles and a cross-fade of the titles. current_ decides which page counts:
 * it changes before the slide starts, and the slide's callbacks compare against it when they run.
 * The toolbar and label accessors go through view() first, since those objects exist only after
 * loadView.
 */
#include "app/DualSettingsViewController.hpp"

#include "app/DualViewController.hpp"
#include "ui/PZStyle.hpp"

using platform::Rect;

namespace {
constexpr double kToolbarHeight = 44;
}  // namespace

DualSettingsViewController::DualSettingsViewController() = default;

void DualSettingsViewController::loadView() {
    auto pane = std::make_shared<platform::View>(platform::Screen::applicationFrame());
    const double width = pane->frame().width();
    toolbar_ = std::make_shared<platform::Toolbar>();
    toolbar_->setFrame(Rect(0, 0, width, kToolbarHeight));
    customTitleA_ = std::make_shared<platform::Label>();
    customTitleB_ = std::make_shared<platform::Label>();
    // Both labels get the same frame, so fading one out and the other in reads as a change of text
    // in place.
    for (const auto& title : {customTitleA_, customTitleB_}) {
        title->setFrame(Rect(0, 0, width, kToolbarHeight));
        title->setTextAlignment(platform::TextAlignment::Center);
        toolbar_->addSubview(title);
    }
    customTitleB_->setAlpha(0);
    pane->addSubview(toolbar_);
    setView(pane);
}

platform::Toolbar& DualSettingsViewController::toolbar() {
    // Comes first because toolbar_ is null until loadView has run.
    view();
    return *toolbar_;
}

platform::Label& DualSettingsViewController::customTitleA() {
    view();
    return *customTitleA_;
}

platform::Label& DualSettingsViewController::customTitleB() {
    view();
    return *customTitleB_;
}

void DualSettingsViewController::viewDidLoad() {
    toolbar_->setItems(standardToolbarButtons_);
    const PZStyle& style = PZStyle::pzStyle();
    for (const auto& title : {customTitleA_, customTitleB_}) {
        title->setTextColor(style.navigationBarTitleTextColor());
        title->setShadowColor(style.navigationBarTitleTextShadowColor());
        title->setShadowOffset(platform::Size{0, 1});
    }
}

void DualSettingsViewController::viewWillAppear(bool) { adjustSubView(); }

std::vector<platform::ViewController*> DualSettingsViewController::visibleChildViewControllers() const {
    if (current_) return {current_.get()};
    return {};
}

void DualSettingsViewController::adjustSubView() {
    const Rect frame = view()->frame();
    // The two rectangles differ only in x: a 600 by 700 frame gives (-600, 44, 600, 656) here and
    // (0, 44, 600, 656) below.
    offScreenRect_ = Rect(-frame.width(), kToolbarHeight, frame.width(), frame.height() - kToolbarHeight);
    onScreenRect_ = Rect(0, kToolbarHeight, frame.width(), frame.height() - kToolbarHeight);
    if (current_) current_->view()->setFrame(onScreenRect_);
}

const std::vector<platform::BarButtonItemRef>& DualSettingsViewController::toolbarItemsArray() {
    return toolbar().items();
}

void DualSettingsViewController::setToolbarItemsArray(std::vector<platform::BarButtonItemRef> items) {
    toolbar().setItems(std::move(items));
}

void DualSettingsViewController::placeButton(platform::BarButtonItemRef button, bool atEnd) {
    std::vector<platform::BarButtonItemRef> items = toolbar().items();
    const auto end = atEnd ? items.end() - (items.empty() ? 0 : 1) : items.begin();
    // The size test comes first, so end is not dereferenced for an empty toolbar. With 3 items a
    // right button makes 4; the next one replaces that fourth item if it has an action, while a
    // null or actionless item stays and the count grows to 5.
    if (items.size() >= 4 && *end && (*end)->hasAction())
        *end = std::move(button);
    else
        items.insert(atEnd ? items.end() : items.begin(), std::move(button));
    toolbar().setItems(std::move(items));
}

void DualSettingsViewController::setRightBarButton(platform::BarButtonItemRef button) {
    rightBarButton_ = button;
    placeButton(std::move(button), true);
}

void DualSettingsViewController::setLeftBarButton(platform::BarButtonItemRef button) {
    leftBarButton_ = button;
    placeButton(std::move(button), false);
}

void DualSettingsViewController::displayDetailView(std::shared_ptr<platform::ViewController> screen) {
    if (screen == current_) return;
    // Refreshes the rectangles from the present frame before they are passed to the slide.
    adjustSubView();
    // Drops a button added for the previous page: 3 standard items plus one make 4, so the
    // standard set is put back.
    if (toolbar().items().size() != 3) toolbar().setItems(standardToolbarButtons_);
    std::shared_ptr<platform::ViewController> old = std::move(current_);
    current_ = screen;   // from now on: sending it again does nothing
    const std::string title = screen ? screen->title() : std::string();
    DetailSlide::run(
        *this, screen, old, offScreenRect_, onScreenRect_,
        [this, &title] {
            // Captures title by reference, so it must run before this function returns; the
            // closing callback outlives the call and holds its own copy. For a null screen B
            // becomes empty and A transparent, so no title shows.
            customTitleB_->setText(title);
            customTitleB_->setAlpha(1);
            customTitleA_->setAlpha(0);
        },
        [this](const platform::ViewController* c) { return current_.get() == c; },
        [this, screen, title] {
            // The titles settle only for the page that is still the current one.
            if (screen && screen == current_) {
                customTitleA_->setText(title);
                customTitleA_->setAlpha(1);
                customTitleB_->setText("");
                customTitleB_->setAlpha(0);
            }
        });
}
