/*
 * Drives the life of a screen: its view is made on first use, appearance is tracked as a pair of
 * begin and end steps, and screens are presented over one another and dismissed again. A view
 * comes from a builder registered under the controller's interface file name, or is a blank one.
 * beginAppearance() sends the "will" callbacks and endAppearance() the "did" ones; each pair
 * passes down to the visible children, so a begin must come before its end. Presentation links are
 * kept on the topmost parent, and an animated change ends on a later run loop pass. The bar items,
 * the window's root controller and rotation build on the same calls.
 */
#include "platform/ViewController.hpp"

#include <algorithm>

#include "platform/Console.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "platform/RunLoop.hpp"
#include "platform/SplitViewController.hpp"
#include "platform/TabBarController.hpp"

namespace platform {

namespace {

// Made on first use and never destroyed, so the registry works during static initialization and at
// exit, whatever order the source files run in.
std::map<std::string, InterfaceFile::Builder>& builders() {
    static auto* b = new std::map<std::string, InterfaceFile::Builder>();
    return *b;
}

// Holds one observer for the whole program. Until one is set the function is empty and tests
// false, which the callers check before calling it.
ViewController::PresentationObserver& observerSlot() {
    static auto* o = new ViewController::PresentationObserver();
    return *o;
}

// The two spaces give an empty word, so they show no text. There is no default case, which lets a
// compiler that checks enum switches point out an enumerator added later.
const char* systemItemWord(BarButtonSystemItem item) {
    switch (item) {
        case BarButtonSystemItem::Done: return "Done";
        case BarButtonSystemItem::Cancel: return "Cancel";
        case BarButtonSystemItem::Edit: return "Edit";
        case BarButtonSystemItem::Save: return "Save";
        case BarButtonSystemItem::Add: return "+";
        case BarButtonSystemItem::FlexibleSpace: return "";
        case BarButtonSystemItem::FixedSpace: return "";
        case BarButtonSystemItem::Compose: return "Compose";
        case BarButtonSystemItem::Reply: return "Reply";
        case BarButtonSystemItem::Action: return "Action";
        case BarButtonSystemItem::Organize: return "Organize";
        case BarButtonSystemItem::Bookmarks: return "Bookmarks";
        case BarButtonSystemItem::Search: return "Search";
        case BarButtonSystemItem::Refresh: return "Refresh";
        case BarButtonSystemItem::Stop: return "Stop";
        case BarButtonSystemItem::Camera: return "Camera";
        case BarButtonSystemItem::Trash: return "Trash";
        case BarButtonSystemItem::Play: return "Play";
        case BarButtonSystemItem::Pause: return "Pause";
        case BarButtonSystemItem::Rewind: return "Rewind";
        case BarButtonSystemItem::FastForward: return "Forward";
        case BarButtonSystemItem::Undo: return "Undo";
        case BarButtonSystemItem::Redo: return "Redo";
        case BarButtonSystemItem::PageCurl: return "Page";
    }
    return "";
}

// Runs at once, or on the next pass of the main run loop when animated.
void finish(bool animated, std::function<void()> work) {
    // Posted work runs after the caller has returned, so it must own, or hold weakly, whatever it
    // uses and must not capture locals by reference.
    if (animated)
        RunLoop::main().post(std::move(work));
    else
        work();
}

}  // namespace

// ---- BarButtonItem ------------------------------------------------------------

BarButtonItem::BarButtonItem(std::string title, BarButtonItemStyle style, Action action)
    : title_(std::move(title)), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(ImageRef image, BarButtonItemStyle style, Action action)
    : image_(std::move(image)), style_(style), action_(std::move(action)) {}

// The title stays empty here, so displayTitle() takes the word from the system item. Done alone
// gets the Done style.
BarButtonItem::BarButtonItem(BarButtonSystemItem item, Action action)
    : style_(item == BarButtonSystemItem::Done ? BarButtonItemStyle::Done : BarButtonItemStyle::Bordered),
      system_(item), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(std::shared_ptr<View> customView) : customView_(std::move(customView)) {}

// The first source that applies wins: title, system word, accessibility label, image name. A
// system space returns its empty word at once, so a label set on it is not shown as its title.
std::string BarButtonItem::displayTitle() const {
    if (!title_.empty()) return title_;
    if (system_) return systemItemWord(*system_);
    if (!accessibilityLabel_.empty()) return accessibilityLabel_;
    if (image_) return image_->name();
    return "";
}

// True means the action ran; a disabled item or one without an action gives false.
bool BarButtonItem::press() {
    if (!enabled_ || !action_) return false;
    // The action may replace the bar's items and so drop the last other reference to this one; the
    // local reference keeps the item and its running action alive. The item must be owned by a
    // shared_ptr.
    auto keep = shared_from_this();
    action_(*this);
    return true;
}

// Replaces the whole left list, not only its first entry: with A and B set, passing C leaves C
// alone, and null leaves the list empty. The animation flag is ignored.
void NavigationItem::setLeftBarButtonItem(BarButtonItemRef item, bool) {
    left_.clear();
    if (item) left_.push_back(std::move(item));
}

void NavigationItem::setRightBarButtonItem(BarButtonItemRef item, bool) {
    right_.clear();
    if (item) right_.push_back(std::move(item));
}

// ---- InterfaceFile ------------------------------------------------------------

void InterfaceFile::registerBuilder(const std::string& name, Builder builder) { builders()[name] = std::move(builder); }

bool InterfaceFile::exists(const std::string& name) { return builders().count(name) > 0; }

// The owner is handed to the builder, which is how a file can give a controller its view. An
// unknown name is reported on the console and yields an empty list, not an exception.
std::vector<std::shared_ptr<Object>> InterfaceFile::load(const std::string& name, Object* owner) {
    auto it = builders().find(name);
    if (it == builders().end()) {
        Console::writeLine("Could not load the interface file \"" + name + "\": no such file");
        return {};
    }
    auto builder = it->second;  // a builder may register others while it runs
    return builder(owner);
}

void InterfaceFile::unregisterAll() { builders().clear(); }

// ---- ViewController -----------------------------------------------------------

ViewController::ViewController(std::string nibName) : nibName_(std::move(nibName)) {}

ViewController::~ViewController() {
    // A superview may keep the view alive after its controller, so the plain back pointer is
    // cleared. The comparison spares a view that another controller has since taken over.
    if (view_ && view_->viewController() == this) view_->setViewController(nullptr, nullptr);
}

// The navigation item is created here if need be, but a tab bar item is only updated: one made
// later starts from title_ anyway.
void ViewController::setTitle(const std::string& title) {
    title_ = title;
    navigationItem().setTitle(title);
    if (tabBarItem_) tabBarItem_->setTitle(title);
}

// Loads at most once while a view is set; after setView(nullptr) the next call loads again and
// repeats viewDidLoad(). A loadView() must not call view() before it has set a view, or the two
// call each other without end. In viewDidLoad() the call is fine, as view_ is set by then.
const std::shared_ptr<View>& ViewController::view() {
    if (!view_) {
        loadView();
        if (!view_) setView(std::make_shared<View>(Screen::applicationFrame()));
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
    if (view_ && view_->viewController() == this) view_->setViewController(nullptr, nullptr);
    view_ = std::move(view);
    // The controller is passed twice because View.hpp only forward-declares ViewController and so
    // cannot convert it to a Responder itself.
    if (view_) view_->setViewController(this, this);
}

void ViewController::loadView() {
    if (!nibName_.empty()) {
        InterfaceFile::load(nibName_, this);
        if (view_) return;
        // A missing file was already reported by load(), so this message is kept for a file that
        // exists but set no view. Both cases go on to the blank view below.
        if (InterfaceFile::exists(nibName_))
            Console::writeLine("The interface file \"" + nibName_ + "\" gave its owner no view");
    }
    auto v = std::make_shared<View>(Screen::applicationFrame());
    v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    setView(v);
}

// A call for the direction already under way or finished does nothing, so callbacks are not
// repeated. Turning back halfway is allowed: from Appearing, a call with false goes straight to
// Disappearing without viewDidAppear(). The state changes before the callback, so a nested call
// for the same direction returns early.
void ViewController::beginAppearance(bool appearing, bool animated) {
    auto keep = shared_from_this();
    if (appearing) {
        if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared) return;
        // Loads the view now, so that viewDidLoad() comes before viewWillAppear().
        view();
        appearance_ = Appearance::Appearing;
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared) return;
        appearance_ = Appearance::Disappearing;
        viewWillDisappear(animated);
    }
    for (auto* c : visibleChildViewControllers()) c->beginAppearance(appearing, animated);
    // Starts a screen that was presented while this one was off screen. During a dismissal, a
    // presented screen that was showing is still linked but already Disappearing, so this test
    // does not bring it back.
    if (presented_ && appearing && presented_->appearance_ == Appearance::Disappeared &&
        presented_->presenting_ == this)
        presented_->beginAppearance(true, animated);
}

// Completes whichever half beginAppearance() started. With no change under way it returns before
// reaching the children, so an extra call does no harm.
void ViewController::endAppearance(bool animated) {
    auto keep = shared_from_this();
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(animated);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(animated);
    } else {
        return;
    }
    for (auto* c : visibleChildViewControllers()) c->endAppearance(animated);
}

// Starts at the parent, so a navigation controller does not find itself, and the nearest one wins.
// Presenting sets presenting_ and not parent_, so the search does not cross from a presented
// screen to its presenter.
NavigationController* ViewController::navigationController() const {
    for (ViewController* p = parent_; p; p = p->parent_)
        if (auto* n = dynamic_cast<NavigationController*>(p)) return n;
    return nullptr;
}

TabBarController* ViewController::tabBarController() const {
    for (ViewController* p = parent_; p; p = p->parent_)
        if (auto* t = dynamic_cast<TabBarController*>(p)) return t;
    return nullptr;
}

SplitViewController* ViewController::splitViewController() const {
    for (ViewController* p = parent_; p; p = p->parent_)
        if (auto* s = dynamic_cast<SplitViewController*>(p)) return s;
    return nullptr;
}

NavigationItem& ViewController::navigationItem() { return *navigationItemRef(); }

const std::shared_ptr<NavigationItem>& ViewController::navigationItemRef() {
    if (!navigationItem_) navigationItem_ = std::make_shared<NavigationItem>(title_);
    return navigationItem_;
}

TabBarItem& ViewController::tabBarItem() {
    if (!tabBarItem_) tabBarItem_ = std::make_shared<TabBarItem>(title_, nullptr, 0);
    return *tabBarItem_;
}

// Every controller in one parent chain shares the root's presentation slot: for a screen in a
// navigation controller inside a tab bar controller, the tab bar controller is the presenter.
ViewController* ViewController::presentationRoot() {
    ViewController* root = this;
    while (root->parent_) root = root->parent_;
    return root;
}

ViewController* ViewController::modalViewController() const {
    if (presented_) return presented_.get();
    const ViewController* root = this;
    while (root->parent_) root = root->parent_;
    return root->presented_.get();
}

void ViewController::setPresentationObserver(PresentationObserver observer) {
    observerSlot() = std::move(observer);
}

const ViewController::PresentationObserver& ViewController::presentationObserver() { return observerSlot(); }

void ViewController::presentModalViewController(std::shared_ptr<ViewController> controller, bool animated) {
    presentViewController(std::move(controller), animated);
}

void ViewController::dismissModalViewControllerAnimated(bool animated) { dismissViewControllerAnimated(animated); }

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion) {
    if (!controller) return;
    ViewController* presenter = presentationRoot();
    // A root presents one screen at a time. A refused request leaves everything as it was, and its
    // completion does not run.
    if (presenter->presented_) {
        Console::writeLine("A screen that already presents another cannot present \"" + controller->title() + "\"");
        return;
    }
    if (auto& o = observerSlot()) o(*this, true);
    auto keep = presenter->sharedController();
    presenter->presented_ = controller;
    controller->presenting_ = presenter;
    // Sheets exist only on the pad; elsewhere the same styles fill the application frame. With a
    // frame of 1024 by 748, a form sheet is placed at 242, 64 and a page sheet at 128, 0 with the
    // full height of 748.
    bool sheet = Device::isPad() && (controller->presentationStyle_ == ModalPresentationStyle::FormSheet ||
                                     controller->presentationStyle_ == ModalPresentationStyle::PageSheet);
    Rect screen = Screen::applicationFrame();
    Rect frame = screen;
    if (sheet && controller->presentationStyle_ == ModalPresentationStyle::FormSheet)
        frame = Rect(std::floor((screen.width() - 540) / 2), std::floor((screen.height() - 620) / 2), 540, 620);
    else if (sheet)
        frame = Rect(std::floor((screen.width() - 768) / 2), 0, std::min(768.0, screen.width()), screen.height());
    // Loads the presented view if needed, so its viewDidLoad() runs before the presenter is told
    // that it will disappear.
    controller->layoutForFrame(frame);
    // The loaded check keeps this from creating the presenter's view merely to ask for its window.
    if (Window* w = presenter->isViewLoaded() ? presenter->view()->window() : nullptr) w->addSubview(controller->view());
    // A sheet leaves its presenter showing, so only a full-screen presentation sends the presenter
    // the disappearing callbacks.
    bool hides = !sheet && presenter->isAppearing();
    if (hides) presenter->beginAppearance(false, animated);
    // "hides" is tested as well because the line above has just moved the presenter out of its
    // appearing state. If the presenter was not showing, the new screen waits for the presenter's
    // own beginAppearance().
    if (presenter->isAppearing() || hides) controller->beginAppearance(true, animated);
    // The pending block does not keep the presenter alive; if it has gone by then, only its own
    // ending is skipped. The presented controller is held strongly and still gets its callback.
    std::weak_ptr<Object> weakPresenter = presenter->weak_from_this();
    finish(animated, [weakPresenter, controller, hides, animated, completion = std::move(completion)] {
        auto p = std::static_pointer_cast<ViewController>(weakPresenter.lock());
        if (hides && p) p->endAppearance(animated);
        controller->endAppearance(animated);
        if (completion) completion();
    });
}

// Works on what the root of this controller presents. If A presents B and B presents C, calling
// this on A removes both, on B removes only C, and on C, which presents nothing, is passed to B.
void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    ViewController* presenter = presentationRoot();
    if (!presenter->presented_) {
        // Asked of the presented screen itself: its presenter dismisses it.
        if (presenting_) presenting_->dismissViewControllerAnimated(animated, std::move(completion));
        return;
    }
    if (auto& o = observerSlot()) o(*this, false);
    auto keep = presenter->sharedController();
    // Everything presented above this presenter goes, the topmost first.
    std::vector<std::shared_ptr<ViewController>> chain;
    for (auto c = presenter->presented_; c; c = c->presentationRoot()->presented_) chain.push_back(c);
    auto top = chain.back();
    // The lowest screen decides, since it is the one lying directly over the presenter: if it is a
    // sheet, the presenter was not hidden and gets no appearing callbacks.
    bool sheet = Device::isPad() && (chain.front()->presentationStyle_ == ModalPresentationStyle::FormSheet ||
                                     chain.front()->presentationStyle_ == ModalPresentationStyle::PageSheet);
    top->beginAppearance(false, animated);
    // A middle screen covered by a full-screen one has already disappeared, so the call returns at
    // once; one still showing beneath a sheet gets its callbacks here.
    for (auto& c : chain)
        if (c != top) c->beginAppearance(false, animated);
    bool reveals = !sheet && presenter->isViewLoaded() && presenter->view()->window();
    if (reveals) presenter->beginAppearance(true, animated);
    // The chain holds its own references, so clearing the links destroys no screen before its last
    // callback. The links go now even when animated, so the presenter can present again before the
    // posted block runs.
    for (auto& c : chain) {
        if (c->isViewLoaded()) c->view()->removeFromSuperview();
        c->presentationRoot()->presented_.reset();
        c->presenting_ = nullptr;
    }
    presenter->presented_.reset();
    std::weak_ptr<Object> weakPresenter = presenter->weak_from_this();
    finish(animated, [weakPresenter, chain, reveals, animated, completion = std::move(completion)] {
        // For A presenting B and B presenting C, the endings run C, B, then A, and the completion
        // comes last.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->endAppearance(animated);
        auto p = std::static_pointer_cast<ViewController>(weakPresenter.lock());
        if (reveals && p) p->endAppearance(animated);
        if (completion) completion();
    });
}

// The three rotation calls reach only visible children; a controller that is not showing hears
// nothing of the turn.
void ViewController::willRotateToInterfaceOrientation(InterfaceOrientation o, double d) {
    for (auto* c : visibleChildViewControllers()) c->willRotateToInterfaceOrientation(o, d);
}

void ViewController::willAnimateRotationToInterfaceOrientation(InterfaceOrientation o, double d) {
    for (auto* c : visibleChildViewControllers()) c->willAnimateRotationToInterfaceOrientation(o, d);
}

void ViewController::didRotateFromInterfaceOrientation(InterfaceOrientation from) {
    for (auto* c : visibleChildViewControllers()) c->didRotateFromInterfaceOrientation(from);
}

// Only a button already handed out needs changing; one made later takes its title from editing_.
void ViewController::setEditing(bool editing, bool) {
    editing_ = editing;
    if (editButton_) {
        editButton_->setTitle(editing ? "Done" : "Edit");
        editButton_->setStyle(editing ? BarButtonItemStyle::Done : BarButtonItemStyle::Bordered);
    }
}

BarButtonItemRef ViewController::editButtonItem() {
    if (!editButton_) {
        // The controller owns the button, so the action captures a plain pointer; a shared one
        // would form a cycle and keep both alive.
        editButton_ = std::make_shared<BarButtonItem>(editing_ ? "Done" : "Edit", BarButtonItemStyle::Bordered,
                                                      [this](BarButtonItem&) { setEditing(!editing_, true); });
    }
    return editButton_;
}

// Together with View::nextResponder() this leads from a view to its controller and on to the
// view's superview, or to the parent controller when there is none. Reading view_ directly avoids
// loading a view just to pass on an event.
Responder* ViewController::nextResponder() const {
    if (view_ && view_->superview()) return view_->superview();
    return parent_;
}

void ViewController::layoutForFrame(const Rect& frame) { view()->setFrame(frame); }

// ---- Window and Application parts that need controllers ---------------------------

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    // Only a loaded view can be in the window, so the check avoids creating one just to remove it.
    // No appearance callbacks are sent here; makeKeyAndVisible() sends them to the root.
    if (root_ && root_->isViewLoaded()) root_->view()->removeFromSuperview();
    root_ = std::move(controller);
    if (!root_) return;
    Rect app = Screen::applicationFrame();
    root_->layoutForFrame(app);
    addSubview(root_->view());
}

void Window::makeKeyAndVisible() {
    Application::registerWindow(std::static_pointer_cast<Window>(sharedView()));
    setHidden(false);
    if (root_) {
        // Both halves run at once, as nothing is animated. Calling this again for a root that has
        // appeared sends no second set of callbacks.
        root_->beginAppearance(true, false);
        root_->endAppearance(false);
    }
}

// True means the interface is now in the wanted orientation, even if it already was; false means
// there is no key window or root controller, or the root refused. All steps run within this call:
// the duration is only told to the controllers and nothing waits for it.
bool Application::rotateTo(InterfaceOrientation o) {
    Window* w = Window::keyWindow();
    if (!w || !w->rootViewController()) return false;
    auto root = w->rootViewController();
    InterfaceOrientation old = statusBarOrientation();
    if (o == old) return true;
    if (!root->shouldAutorotateToInterfaceOrientation(o)) return false;
    const double duration = 0.3;
    root->willRotateToInterfaceOrientation(o, duration);
    // Set after the "will" callback, which therefore still sees the old orientation, and before
    // the window and root view are resized.
    setStatusBarOrientation(o);
    Rect b = Screen::bounds();
    double wdt = b.width(), hgt = b.height();
    // The screen bounds are taken as the portrait size: 768 by 1024 becomes a window of 1024 by
    // 768 in landscape and stays as it is in either portrait orientation.
    if (isLandscape(o)) std::swap(wdt, hgt);
    w->setFrame(Rect(0, 0, wdt, hgt));
    root->layoutForFrame(Screen::applicationFrame());
    root->willAnimateRotationToInterfaceOrientation(o, duration);
    root->didRotateFromInterfaceOrientation(old);
    return true;
}

}  // namespace platform
