#pragma once
// The view inside a notebook page's row: the page's title (one line, or as
// many as it needs while multi-line titles are on), its folder's name and
// icon (only while the folder field is shown) and its added and modified
// dates in the short date form. Setting another page lays the view out
// again; the view takes the title's height plus 26 points. Main thread.

#include <memory>
#include <optional>
#include <string>

#include "platform/Geometry.hpp"
#include "platform/ImageView.hpp"
#include "platform/Label.hpp"
#include "platform/View.hpp"

class Notebook;

class NotebookDetail : public platform::View {
public:
    explicit NotebookDetail(const platform::Rect& frame = platform::Rect(0, 0, 320, 44));
    std::string kindName() const override { return "NotebookDetail"; }

    // A page title's row size within `limit`: the text in the theme's
    // note-title font, word-wrapped within (limit width - 20 - 43) and the
    // limit's height; that width by the measured height + 22, never lower
    // than 44. No text: 0 by 44. The flag changes nothing.
    static platform::Size sizeForString(const std::optional<std::string>& text, platform::Size limit,
                                        bool isDetailCell);

    const std::shared_ptr<Notebook>& note() const { return note_; }
    void setNote(std::shared_ptr<Notebook> note);

    const std::shared_ptr<platform::Label>& title() const { return title_; }
    const std::shared_ptr<platform::Label>& folderName() const { return folderName_; }
    const std::shared_ptr<platform::Label>& dateAdded() const { return dateAdded_; }
    const std::shared_ptr<platform::Label>& dateModified() const { return dateModified_; }
    const std::shared_ptr<platform::ImageView>& folderIcon() const { return folderIcon_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<Notebook> note_;
    std::shared_ptr<platform::Label> title_, folderName_, dateAdded_, dateModified_;
    std::shared_ptr<platform::ImageView> folderIcon_;
};
