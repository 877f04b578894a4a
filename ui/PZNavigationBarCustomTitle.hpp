#pragma once
// The themed navigation-bar title for bars, navigation items and bar button
// items that come from interface files:
// - PZNavigationBar: a bar that shows a title button (from the interface
//   file "PZTitleBarButton") as its first item's title view;
// - PZNavigationTitleItem: a navigation item whose title is shown in its own label;
// - PZNavigationBarCustomTitle: a navigation item whose title label shows
//   its title in the interface language, again after a locale change;
// - PZCustomBarTitle: a bar button item showing a title label.
// Main thread only.

#include <memory>
#include <string>

#include "platform/Label.hpp"
#include "platform/NavigationController.hpp"
#include "platform/ViewController.hpp"

class PZTitleBarButton;

class PZNavigationBar : public platform::NavigationBar {
public:
    // The first time it is drawn: the title button from its interface file
    // becomes the title view of the bar's first item.
    void drawRect(const platform::Rect& rect) override;
    const std::shared_ptr<PZTitleBarButton>& titleBarButton() const { return titleBarButton_; }

private:
    std::shared_ptr<PZTitleBarButton> titleBarButton_;
};

// A navigation item whose title is its label's text; setting it sizes the label to fit.
class PZNavigationTitleItem : public platform::NavigationItem {
public:
    PZNavigationTitleItem() = default;

    const std::string& title() const override;
    void setTitle(std::string title) override;
    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    void setTitleLabel(std::shared_ptr<platform::Label> label) { titleLabel_ = std::move(label); }

private:
    std::shared_ptr<platform::Label> titleLabel_;
};

class PZNavigationBarCustomTitle : public platform::NavigationItem {
public:
    // As the interface file makes it, with the title stored there: a themed
    // label 200 x 28 points becomes the title view and shows the title as
    // stored; the item follows changes of the device's locale.
    explicit PZNavigationBarCustomTitle(std::string storedTitle = "");
    PZNavigationBarCustomTitle(const PZNavigationBarCustomTitle&) = delete;
    PZNavigationBarCustomTitle& operator=(const PZNavigationBarCustomTitle&) = delete;
    ~PZNavigationBarCustomTitle() override;

    // A different title is stored and shown localised.
    void setTitle(std::string title) override;
    // The label shows the title in the interface language.
    void updateTitle();
    const std::string& myTitle() const { return myTitle_; }
    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }

    // The theme's title font, text colour, shadow colour and shadow offset.
    static void applyTitleStyle(platform::Label& label);
    // A label in the title style: centred, 200 x 28 points at the origin, not
    // opaque, on a clear background.
    static std::shared_ptr<platform::Label> makeTitleLabel();

private:
    std::string myTitle_;
    std::shared_ptr<platform::Label> titleLabel_;
};

class PZCustomBarTitle : public platform::BarButtonItem {
public:
    PZCustomBarTitle();
    static std::shared_ptr<PZCustomBarTitle> pzCustomBarTitleWithTitle(const std::string& title);

    // The label shows the title.
    void setTitle(std::string title) override;
    const std::shared_ptr<platform::Label>& label() const { return label_; }

private:
    std::shared_ptr<platform::Label> label_;
};
