#pragma once
// The section header of the home screens: a home cell used as a header view,
// with a disclosure button. A tap on the header asks its delegate to open or
// close the section; the disclosure button asks it to show the section's
// full group list.

#include <memory>
#include <string>

#include "platform/Control.hpp"
#include "ui/CellS1.hpp"

class FieldListSectionHeaderView;

// Both operations optional (the defaults do nothing).
class FieldListSectionHeaderViewDelegate {
public:
    virtual ~FieldListSectionHeaderViewDelegate() = default;
    virtual void fieldListSectionHeaderViewSectionTapped(FieldListSectionHeaderView& header, int section) {}
    virtual void fieldListSectionHeaderViewDisclosureButtonSelectedForSection(FieldListSectionHeaderView& header,
                                                                              int section) {}
};

class FieldListSectionHeaderView : public CellS1 {
public:
    static constexpr double kHeight = 33;
    FieldListSectionHeaderView();
    std::string kindName() const override { return "FieldListSectionHeaderView"; }

    // A header titled so, for the section, reporting to the delegate (not retained).
    static std::shared_ptr<FieldListSectionHeaderView> fieldListSectionHeaderViewWithTitle(
        const std::string& title, int section, FieldListSectionHeaderViewDelegate* delegate);

    const std::shared_ptr<platform::Button>& disclosureButton() const { return disclosureButton_; }
    int section() const { return section_; }
    void setSection(int s) { section_ = s; }
    FieldListSectionHeaderViewDelegate* delegate() const { return delegate_; }
    void setDelegate(FieldListSectionHeaderViewDelegate* d) { delegate_ = d; }

    void toggleSectionList();
    void disclosureAction();

    void touchesBegan(const platform::Touch& touch, const platform::Event& event) override;
    void touchesEnded(const platform::Touch& touch, const platform::Event& event) override;
    void touchesCancelled(const platform::Touch& touch, const platform::Event& event) override;

private:
    std::shared_ptr<platform::Button> disclosureButton_;
    int section_ = 0;
    FieldListSectionHeaderViewDelegate* delegate_ = nullptr;
};
