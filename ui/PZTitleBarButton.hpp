#pragma once
// A title for a navigation bar: a label holding the localized title, the
// view as wide as that text plus 6 points. Follows locale changes.

#include <memory>
#include <string>

#include "platform/Label.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/View.hpp"

class PZTitleBarButton : public platform::View {
public:
    PZTitleBarButton();
    explicit PZTitleBarButton(const platform::Rect& frame);
    ~PZTitleBarButton() override;
    std::string kindName() const override { return "PZTitleBarButton"; }

    // Loading from an interface file: the label follows locale changes from then on.
    void awakeFromNib();

    const std::string& title() const { return title_; }
    // A different title is stored and shown.
    void setTitle(const std::string& title);
    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    // Accepts a bar and does nothing with it.
    void setNavigationBar(platform::View* bar) {}

    // Shows the title in the interface language and asks for a layout.
    void refresh();
    void layoutSubviews() override;
    void drawRect(const platform::Rect& rect) override;

private:
    std::string title_;
    std::shared_ptr<platform::Label> titleLabel_;
    platform::ObserverToken localeObserver_ = 0;
};
