#pragma once
// A search bar: a search field with an optional cancel button, reporting to
// its delegate. Its field is an ordinary text field whose questions the bar
// answers through its own delegate. Its subviews, in order: the bar's
// background (a SearchBarBackground) and the field, whose first subview is
// the field's own background image.

#include <memory>
#include <string>

#include "platform/Control.hpp"
#include "platform/TextField.hpp"

namespace platform {

class SearchBar;

// Every operation is optional: the defaults answer YES and do nothing.
class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar& bar) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar& bar) {}
    virtual bool searchBarShouldEndEditing(SearchBar& bar) { return true; }
    virtual void searchBarTextDidEndEditing(SearchBar& bar) {}
    virtual void searchBarTextDidChange(SearchBar& bar, const std::string& text) {}
    virtual bool searchBarShouldChangeTextInRange(SearchBar& bar, Range range, const std::string& text) { return true; }
    virtual void searchBarSearchButtonClicked(SearchBar& bar) {}
    virtual void searchBarCancelButtonClicked(SearchBar& bar) {}
    virtual void searchBarBookmarkButtonClicked(SearchBar& bar) {}
};

// The image behind a search bar's field, filling the bar.
class SearchBarBackground : public ImageView {
public:
    std::string kindName() const override { return "SearchBarBackground"; }
};

class SearchBar : public View, private TextFieldDelegate {
public:
    SearchBar();
    explicit SearchBar(const Rect& frame);
    std::string kindName() const override { return "SearchBar"; }

    SearchBarDelegate* delegate() const { return delegate_; }
    void setDelegate(SearchBarDelegate* d) { delegate_ = d; }
    const std::string& text() const { return field_->text(); }
    // Set in code: the delegate hears nothing.
    void setText(const std::string& t) { field_->setText(t); }
    const std::string& placeholder() const { return field_->placeholder(); }
    void setPlaceholder(const std::string& p) { field_->setPlaceholder(p); }
    const std::string& prompt() const { return prompt_; }
    void setPrompt(std::string p) { prompt_ = std::move(p); }
    bool showsCancelButton() const { return showsCancel_; }
    void setShowsCancelButton(bool s, bool animated = false);
    bool showsBookmarkButton() const { return showsBookmark_; }
    void setShowsBookmarkButton(bool s) { showsBookmark_ = s; }
    const OptionalColor& tintColor() const { return tint_; }
    void setTintColor(OptionalColor c) { tint_ = std::move(c); }
    const std::shared_ptr<TextField>& searchField() const { return field_; }

    bool becomeFirstResponder() override { return field_->becomeFirstResponder(); }
    bool resignFirstResponder() override { return field_->resignFirstResponder(); }
    bool isEditing() const { return field_->isEditing(); }

    // The cancel button (only while shown): tells the delegate.
    bool pressCancelButton();
    void layoutSubviews() override;

private:
    bool textFieldShouldBeginEditing(TextField&) override;
    void textFieldDidBeginEditing(TextField&) override;
    bool textFieldShouldEndEditing(TextField&) override;
    void textFieldDidEndEditing(TextField&) override;
    bool textFieldShouldChangeCharactersInRange(TextField&, Range range, const std::string& s) override;
    bool textFieldShouldReturn(TextField&) override;

    SearchBarDelegate* delegate_ = nullptr;
    std::shared_ptr<TextField> field_;
    std::string prompt_;
    bool showsCancel_ = false;
    bool showsBookmark_ = false;
    OptionalColor tint_;
};

}  // namespace platform
