#pragma once
// View controllers: a screen's view, loaded on first use from a named
// interface file (a registered builder function) or made plain; appearance
// events in the platform's order; the navigation item and tab bar item; modal
// presentation and dismissal; rotation answers; the popover content size.
// Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Image.hpp"
#include "platform/View.hpp"
#include "platform/Window.hpp"

namespace platform {

class ViewController;
class NavigationController;
class TabBarController;
class SplitViewController;

enum class BarButtonSystemItem {
    Done, Cancel, Edit, Save, Add, FlexibleSpace, FixedSpace, Compose, Reply, Action, Organize,
    Bookmarks, Search, Refresh, Stop, Camera, Trash, Play, Pause, Rewind, FastForward, Undo, Redo, PageCurl,
};
enum class BarButtonItemStyle { Plain, Bordered, Done };

// A button on a navigation bar or toolbar.
class BarButtonItem : public Object {
public:
    using Action = std::function<void(BarButtonItem&)>;
    BarButtonItem(std::string title, BarButtonItemStyle style, Action action = {});
    BarButtonItem(ImageRef image, BarButtonItemStyle style, Action action = {});
    BarButtonItem(BarButtonSystemItem item, Action action = {});
    explicit BarButtonItem(std::shared_ptr<View> customView);

    const std::string& title() const { return title_; }
    // A subclass may also show the title in its custom view.
    virtual void setTitle(std::string t) { title_ = std::move(t); }
    const ImageRef& image() const { return image_; }
    void setImage(ImageRef i) { image_ = std::move(i); }
    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle s) { style_ = s; }
    std::optional<BarButtonSystemItem> systemItem() const { return system_; }
    const std::shared_ptr<View>& customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> v) { customView_ = std::move(v); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    double width() const { return width_; }
    void setWidth(double w) { width_ = w; }
    const Action& action() const { return action_; }
    void setAction(Action a) { action_ = std::move(a); }
    bool hasAction() const { return static_cast<bool>(action_); }
    // What a screen reader says for an image button ("Sync", "Filter").
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string l) { accessibilityLabel_ = std::move(l); }
    // What the button shows: its title, a system item's word, an image
    // button's spoken label, else the image's name.
    std::string displayTitle() const;
    // A tap: runs the action when the item is enabled; false when nothing ran.
    bool press();

private:
    std::string title_;
    std::string accessibilityLabel_;
    ImageRef image_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    std::optional<BarButtonSystemItem> system_;
    std::shared_ptr<View> customView_;
    bool enabled_ = true;
    int tag_ = 0;
    double width_ = 0;
    Action action_;
};

using BarButtonItemRef = std::shared_ptr<BarButtonItem>;

// What a screen shows on the navigation bar while it is on top.
class NavigationItem : public Object {
public:
    NavigationItem() = default;
    explicit NavigationItem(std::string title) : title_(std::move(title)) {}
    // A subclass may keep and show its title its own way.
    virtual const std::string& title() const { return title_; }
    virtual void setTitle(std::string t) { title_ = std::move(t); }
    const std::shared_ptr<View>& titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> v) { titleView_ = std::move(v); }
    const std::string& prompt() const { return prompt_; }
    void setPrompt(std::string p) { prompt_ = std::move(p); }
    BarButtonItemRef leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
    void setLeftBarButtonItem(BarButtonItemRef item, bool animated = false);
    BarButtonItemRef rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
    void setRightBarButtonItem(BarButtonItemRef item, bool animated = false);
    const std::vector<BarButtonItemRef>& leftBarButtonItems() const { return left_; }
    void setLeftBarButtonItems(std::vector<BarButtonItemRef> items) { left_ = std::move(items); }
    const std::vector<BarButtonItemRef>& rightBarButtonItems() const { return right_; }
    void setRightBarButtonItems(std::vector<BarButtonItemRef> items) { right_ = std::move(items); }
    const BarButtonItemRef& backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(BarButtonItemRef item) { back_ = std::move(item); }
    bool hidesBackButton() const { return hidesBack_; }
    void setHidesBackButton(bool h, bool animated = false) { hidesBack_ = h; }

private:
    std::string title_;
    std::shared_ptr<View> titleView_;
    std::string prompt_;
    std::vector<BarButtonItemRef> left_, right_;
    BarButtonItemRef back_;
    bool hidesBack_ = false;
};

// A screen's entry on a tab bar.
class TabBarItem : public Object {
public:
    TabBarItem() = default;
    TabBarItem(std::string title, ImageRef image, int tag) : title_(std::move(title)), image_(std::move(image)), tag_(tag) {}
    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    const ImageRef& image() const { return image_; }
    void setImage(ImageRef i) { image_ = std::move(i); }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    // No value: no badge.
    const std::optional<std::string>& badgeValue() const { return badge_; }
    void setBadgeValue(std::optional<std::string> b) { badge_ = std::move(b); }

private:
    std::string title_;
    ImageRef image_;
    int tag_ = 0;
    bool enabled_ = true;
    std::optional<std::string> badge_;
};

// Interface files are named builder functions. A builder makes the file's
// objects for an owner, wires the owner's outlets (it knows the owner's
// class) and answers the file's top-level objects in order.
class InterfaceFile {
public:
    using Builder = std::function<std::vector<std::shared_ptr<Object>>(Object* owner)>;
    static void registerBuilder(const std::string& name, Builder builder);
    static bool exists(const std::string& name);
    // The top-level objects; empty (and a console line) when no builder has that name.
    static std::vector<std::shared_ptr<Object>> load(const std::string& name, Object* owner);
    // The first top-level object of the kind asked for, or null.
    template <class T>
    static std::shared_ptr<T> loadFirst(const std::string& name, Object* owner) {
        for (auto& o : load(name, owner))
            if (auto t = std::dynamic_pointer_cast<T>(o)) return t;
        return nullptr;
    }
    static void unregisterAll();
};

enum class ModalPresentationStyle { FullScreen, PageSheet, FormSheet, CurrentContext };

class ViewController : public Responder {
public:
    explicit ViewController(std::string nibName = "");
    ~ViewController() override;

    template <class T = ViewController, class... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        return std::make_shared<T>(std::forward<Args>(args)...);
    }
    std::shared_ptr<ViewController> sharedController() {
        return std::static_pointer_cast<ViewController>(shared_from_this());
    }

    const std::string& nibName() const { return nibName_; }
    const std::string& title() const { return title_; }
    // Also the navigation item's and tab bar item's title.
    virtual void setTitle(const std::string& title);

    // The view, loaded on first use: loadView, then viewDidLoad.
    const std::shared_ptr<View>& view();
    bool isViewLoaded() const { return static_cast<bool>(view_); }
    void setView(std::shared_ptr<View> view);
    // Loads the interface file named nibName (whose builder calls setView),
    // else makes a plain view filling the application frame.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewDidUnload() {}
    virtual void didReceiveMemoryWarning() {}

    // Appearance events, sent by windows, containers, modal presentation and popovers.
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    // Appearance as the toolkit tracks it (between will-appear and did-disappear).
    bool isAppearing() const { return appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared; }
    bool hasAppeared() const { return appearance_ == Appearance::Appeared; }
    // The toolkit's way of sending the events: each sends the event only when
    // it changes the screen's state, so a screen never hears an event twice.
    void beginAppearance(bool appearing, bool animated);
    void endAppearance(bool animated);

    // Containers and presentation.
    ViewController* parentViewController() const { return parent_; }
    void setParentViewController(ViewController* p) { parent_ = p; }
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;
    SplitViewController* splitViewController() const;
    // The screen's navigation item (made on first use; a screen may answer one of its own).
    NavigationItem& navigationItem();
    virtual const std::shared_ptr<NavigationItem>& navigationItemRef();
    TabBarItem& tabBarItem();
    void setTabBarItem(std::shared_ptr<TabBarItem> item) { tabBarItem_ = std::move(item); }
    const std::vector<BarButtonItemRef>& toolbarItems() const { return toolbarItems_; }
    void setToolbarItems(std::vector<BarButtonItemRef> items, bool animated = false) { toolbarItems_ = std::move(items); }
    bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
    void setHidesBottomBarWhenPushed(bool h) { hidesBottomBar_ = h; }
    // The screens inside this one that are on screen now (containers answer theirs).
    virtual std::vector<ViewController*> visibleChildViewControllers() const { return {}; }

    // Modal presentation. A full-screen presentation hides the presenter
    // (it hears will/did disappear, and will/did appear when dismissed); a
    // form or page sheet on a tablet does not.
    ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle s) { presentationStyle_ = s; }
    virtual void presentModalViewController(std::shared_ptr<ViewController> controller, bool animated);
    virtual void dismissModalViewControllerAnimated(bool animated);
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = {});
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    // The screen presented over this one (or over its container), or null.
    ViewController* modalViewController() const;
    ViewController* presentedViewController() const { return modalViewController(); }
    ViewController* presentingViewController() const { return presenting_; }
    // Told before every presentation (true) and dismissal (false), with the
    // screen asked to present or dismiss (a presented screen asked to dismiss
    // itself hands the request to its presenter, which is then the one told).
    using PresentationObserver = std::function<void(ViewController& asked, bool presenting)>;
    static void setPresentationObserver(PresentationObserver observer);
    static const PresentationObserver& presentationObserver();

    // Rotation: portrait only unless a screen allows more.
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) const {
        return o == InterfaceOrientation::Portrait;
    }
    InterfaceOrientation interfaceOrientation() const { return Application::statusBarOrientation(); }
    virtual void willRotateToInterfaceOrientation(InterfaceOrientation o, double duration);
    virtual void willAnimateRotationToInterfaceOrientation(InterfaceOrientation o, double duration);
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation from);

    // The size the screen wants in a popover (320 x 1100 unless set).
    virtual Size contentSizeForViewInPopover() const { return contentSize_; }
    void setContentSizeForViewInPopover(Size s) { contentSize_ = s; }

    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);
    // An Edit/Done button that switches editing.
    BarButtonItemRef editButtonItem();

    Responder* nextResponder() const override;

    // Lays the view out for a frame (containers call this for their children).
    virtual void layoutForFrame(const Rect& frame);

protected:
    // The screen that actually presents: the outermost container of this one.
    ViewController* presentationRoot();

private:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    std::string nibName_;
    std::string title_;
    std::shared_ptr<View> view_;
    Appearance appearance_ = Appearance::Disappeared;
    ViewController* parent_ = nullptr;
    std::shared_ptr<NavigationItem> navigationItem_;
    std::shared_ptr<TabBarItem> tabBarItem_;
    std::vector<BarButtonItemRef> toolbarItems_;
    bool hidesBottomBar_ = false;
    ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
    std::shared_ptr<ViewController> presented_;
    ViewController* presenting_ = nullptr;
    Size contentSize_{320, 1100};
    bool editing_ = false;
    BarButtonItemRef editButton_;
};

using ViewControllerRef = std::shared_ptr<ViewController>;

}  // namespace platform
