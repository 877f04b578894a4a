/*
 * Draws a page's title with a line of folder and dates beneath it, and sizes itself to fit. The
 * constructor places everything for a one-line title; each layout then fills in the texts,
 * measures the title, moves the lower line under it and sets the view's own height. setNote runs
 * that layout directly, so its caller can read the final height straight away. sizeForString works
 * out a row's size from a title alone, without a view.
 */
#include "screens/notebook_settings/NotebookDetail.hpp"

#include <algorithm>

#include "platform/Font.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Notebook.hpp"
#include "ui/PZStyle.hpp"

namespace {

using platform::Rect;

constexpr double kTitleX = 10;
constexpr double kTitleY = 2;
constexpr double kOneLine = 22;
constexpr double kBelowTitle = 26;   // the folder and date line under the title
// sizeForString takes off the same 63 as 20 and 43. The two must stay equal, or a title would be
// measured at one width and drawn at another.
constexpr double kRightMargin = 63;  // the title's width is the view's less this
constexpr double kMinimumRow = 44;

std::shared_ptr<platform::Label> smallLabel(const Rect& frame, platform::TextAlignment alignment) {
    auto label = std::make_shared<platform::Label>(frame);
    label->setFont(platform::Font::withName("ArialMT", 12));
    label->setTextColor(platform::Color::gray());
    label->setTextAlignment(alignment);
    return label;
}

}  // namespace

NotebookDetail::NotebookDetail(const Rect& frame) : platform::View(frame) {
    // Lets the cell's background show through, the selected one included; with interaction off,
    // touches go to the cell behind.
    setOpaque(false);
    setUserInteractionEnabled(false);
    const double w = frame.width();
    title_ = std::make_shared<platform::Label>(Rect(kTitleX, kTitleY, w - kRightMargin, kOneLine));
    title_->setFont(PZStyle::pzStyle().noteTitleFont());
    title_->setLineBreakMode(platform::LineBreakMode::WordWrap);
    folderIcon_ = std::make_shared<platform::ImageView>(Rect(kTitleX, kTitleY + kOneLine + 4, 20, 15));
    folderName_ = smallLabel(Rect(kTitleX + 24, kTitleY + kOneLine + 2, w / 2 - 40, 20), platform::TextAlignment::Left);
    // The date columns meet exactly: in a view 320 wide this label runs from 150 to 235 and the
    // modified date from 235 to 310, 10 points short of the right edge.
    dateAdded_ = smallLabel(Rect(w / 2 - 10, kTitleY + kOneLine + 2, (w - 20) / 4 + 10, 20), platform::TextAlignment::Right);
    dateModified_ = smallLabel(Rect(w / 2 + (w - 20) / 4, kTitleY + kOneLine + 2, (w - 20) / 4, 20),
                               platform::TextAlignment::Right);
    for (const auto& sub : {std::static_pointer_cast<platform::View>(title_), std::static_pointer_cast<platform::View>(folderIcon_),
                            std::static_pointer_cast<platform::View>(folderName_),
                            std::static_pointer_cast<platform::View>(dateAdded_),
                            std::static_pointer_cast<platform::View>(dateModified_)}) {
        if (sub != title_) sub->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
        addSubview(sub);
    }
    title_->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
}

platform::Size NotebookDetail::sizeForString(const std::optional<std::string>& text, platform::Size limit, bool) {
    // Without a text the row still gets its minimum height, with a width of 0.
    if (!text) return platform::Size{0, kMinimumRow};
    const double width = limit.width - 20 - 43;
    const platform::Size measured = platform::TextMeasure::sizeWithFont(
        *text, PZStyle::pzStyle().noteTitleFont(), platform::Size{width, limit.height}, platform::LineBreakMode::WordWrap);
    // 22 points are added for the line under the title, and the result never drops below 44: a
    // title measured at 22 gives 44, one at 44 gives 66.
    return platform::Size{width, std::max(measured.height + 22, kMinimumRow)};
}

void NotebookDetail::setNote(std::shared_ptr<Notebook> note) {
    // Drawn afresh even when it is the page shown already: a page is changed
    // in place, and a list handing its reused cell the same page after a
    // rename or a move to another folder wants the title and folder it has now.
    note_ = std::move(note);
    setNeedsLayout();
    // Run at once and not left to the next layout pass, because the new title may change the
    // view's height.
    layoutSubviews();
}

void NotebookDetail::layoutSubviews() {
    // Until a page has been set there is nothing to measure, and the frames from the constructor
    // stand.
    if (!note_) return;
    const auto name = note_->name().value_or("");
    title_->setText(name);
    if (PZPrefs::showFolder()) {
        const std::string folder = note_->folderName();
        folderName_->setText(folder.empty() ? PZLocalization::localizedString("No Folder") : folder);
        folderIcon_->setImage(PZStyle::pzStyle().displayListIconForType(1, 3));
        // Shown again explicitly, because an earlier layout may have hidden the icon while the
        // folder preference was off.
        folderIcon_->setHidden(false);
    } else {
        folderName_->setText("");
        folderIcon_->setHidden(true);
    }
    dateAdded_->setText(note_->pzDateAdded().localizedShortDateDescription());
    dateModified_->setText(note_->pzDateModified().localizedShortDateDescription());

    double titleHeight = kOneLine;
    if (PZPrefs::multiline()) {
        // The title may wrap within the view's width less 63, up to a height of 1000; the line
        // count of 0 below lifts the label's own limit to match.
        titleHeight = platform::TextMeasure::sizeWithFont(name, title_->font(),
                                                          platform::Size{frame().width() - kRightMargin, 1000},
                                                          platform::LineBreakMode::WordWrap)
                          .height;
        title_->setNumberOfLines(0);
    } else {
        title_->setNumberOfLines(1);
    }
    const Rect t = title_->frame();
    // Only the height changes; the width is left to the autoresizing mask.
    title_->setFrame(Rect(t.x(), t.y(), t.width(), titleHeight));
    // The folder and date line follows the title.
    const double lineY = kTitleY + titleHeight;
    for (const auto& label : {folderName_, dateAdded_, dateModified_}) {
        const Rect r = label->frame();
        // For a one-line title the lower line starts at 24, which puts the labels at y 26 and the
        // icon at 28, the same places the constructor gave them.
        label->setFrame(Rect(r.x(), lineY + 2, r.width(), r.height()));
    }
    const Rect icon = folderIcon_->frame();
    folderIcon_->setFrame(Rect(icon.x(), lineY + 4, icon.width(), icon.height()));
    const Rect own = frame();
    // Position and width are kept, so NotebookCell's width check does not set off another layout.
    // A one-line title gives a height of 48 (22 and 26).
    setFrame(Rect(own.x(), own.y(), own.width(), titleHeight + kBelowTitle));
}
