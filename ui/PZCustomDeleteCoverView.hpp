#pragma once
// The clear cover laid over a table screen while a row's delete button is
// showing: it catches the next touch. A touch that begins and ends inside the
// delete button deletes the row; any other touch, or a cancelled one, closes
// the button. After one touch sequence the cover hides and takes no touches.

#include <memory>

#include "platform/View.hpp"

class PZCustomDeleteCoverViewCellDelegate {
public:
    virtual ~PZCustomDeleteCoverViewCellDelegate() = default;
    virtual void setEditButtonVisible(bool visible) = 0;
    virtual void deleteButtonAction(platform::Object* sender) = 0;
    // Optional.
    virtual bool respondsToTouchedCover() const { return false; }
    virtual void touchedCover() {}
};

class PZCustomDeleteCoverView : public platform::View {
public:
    PZCustomDeleteCoverView() { setOpaque(false); }
    explicit PZCustomDeleteCoverView(const platform::Rect& frame) : View(frame) { setOpaque(false); }
    std::string kindName() const override { return "PZCustomDeleteCoverView"; }

    // The delete button, in the cover's coordinates.
    const platform::Rect& deleteButtonRect() const { return deleteButtonRect_; }
    void setDeleteButtonRect(const platform::Rect& r) { deleteButtonRect_ = r; }
    // Kept until the cover goes away.
    const std::shared_ptr<PZCustomDeleteCoverViewCellDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<PZCustomDeleteCoverViewCellDelegate> d) { delegate_ = std::move(d); }
    bool startedInDeleteButton() const { return startedInDeleteButton_; }

    void touchesBegan(const platform::Touch& touch, const platform::Event& event) override;
    void touchesMoved(const platform::Touch& touch, const platform::Event& event) override {}
    void touchesEnded(const platform::Touch& touch, const platform::Event& event) override;
    void touchesCancelled(const platform::Touch& touch, const platform::Event& event) override;

private:
    void finish();

    platform::Rect deleteButtonRect_;
    std::shared_ptr<PZCustomDeleteCoverViewCellDelegate> delegate_;
    bool startedInDeleteButton_ = false;
};
