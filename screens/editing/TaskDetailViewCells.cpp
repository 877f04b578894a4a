/*
 * Lays out the rows of a task details screen and passes taps on to a delegate. The field row keeps
 * a value label and makes a subtext label on demand; the button row builds on it. The top cell
 * observes its task, and setTask and record changes both lead to layoutSubviews, which rereads the
 * task and preferences and sets the cell's own height from the title. Taps on its checkbox and
 * star do not change the task here: they go to the delegate, and the cell redraws when the record
 * reports a change.
 */
#include "screens/editing/TaskDetailViewCells.hpp"

#include <cmath>

#include "platform/Device.hpp"
#include "platform/Font.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Task.hpp"
#include "ui/PZStyle.hpp"

using platform::Rect;

// --- field row --------------------------------------------------------------------------------

TaskDetailViewTableCell::TaskDetailViewTableCell(std::string reuseIdentifier)
    : CellS1(std::move(reuseIdentifier)), valueLabel_(std::make_shared<platform::Label>(Rect(100, 7, 166, 19))) {
    setFrame(Rect(0, 0, 320, 33));
    titleLabel()->setFrame(Rect(10, 7, 88, 19));
    titleLabel()->setFont(platform::Font::boldSystemFont(11));
    valueLabel_->setFont(platform::Font::withName("Arial-BoldMT", 14));
    valueLabel_->setNumberOfLines(0);
    valueLabel_->setLineBreakMode(platform::LineBreakMode::WordWrap);
    valueLabel_->setBackgroundColor(std::nullopt);
    contentView().addSubview(valueLabel_);
    setAccessoryType(1);
}

std::shared_ptr<TaskDetailViewTableCell> TaskDetailViewTableCell::taskDetailViewTableCell() {
    return std::make_shared<TaskDetailViewTableCell>();
}

std::string TaskDetailViewTableCell::subtext() const { return subtextLabel_ ? subtextLabel_->text() : std::string(); }

void TaskDetailViewTableCell::setSubtext(const std::string& text) {
    // The first subtext fixes the value at one line of 19 points and places the new label 2 points
    // below it: with the value at y 7, that is 7 + 19 + 2 = 28. Later calls only replace the text,
    // and an empty text does not remove the label or restore the value's height.
    if (!subtextLabel_) {
        Rect value = valueLabel_->frame();
        value.size.height = 19;
        valueLabel_->setFrame(value);
        subtextLabel_ = std::make_shared<platform::Label>(
            Rect(value.origin.x, value.origin.y + value.size.height + 2, value.size.width, 10));
        subtextLabel_->setFont(platform::Font::systemFont(9));
        subtextLabel_->setBackgroundColor(std::nullopt);
        subtextLabel_->setTextColor(PZStyle::pzStyle().taskTextColorForPart(0, false));
        // The label goes beside the value label, in the same parent, because its frame is worked
        // out in that parent's coordinates.
        if (auto* parent = valueLabel_->superview()) parent->addSubview(subtextLabel_);
        else contentView().addSubview(subtextLabel_);
    }
    subtextLabel_->setText(text);
}

float TaskDetailViewTableCell::heightForTitleText(const std::optional<std::string>& text, float width) {
    // No text still gives the 5 points of padding. For a width of 320 the text wraps at 170, and a
    // measured height of 34.2 gives 35 + 5 = 40.
    if (!text) return 5;
    platform::Size size = platform::TextMeasure::sizeWithFont(*text, platform::Font::withName("Arial-BoldMT", 14),
                                                              platform::Size{width - 150, 1000});
    return static_cast<float>(std::ceil(size.height)) + 5;
}

void TaskDetailViewTableCell::layoutSubviews() {
    CellS1::layoutSubviews();
    const double w = frame().width();
    // Rows of 250 points or less keep their widths. For a row of 320 the value gets 320 - 100 - 54
    // = 166, its width at construction; the 54 points stay free on the right. The subtext follows
    // the same width.
    if (w > 250) {
        Rect value = valueLabel_->frame();
        value.size.width = w - value.origin.x - 54;
        valueLabel_->setFrame(value);
        if (subtextLabel_) {
            Rect sub = subtextLabel_->frame();
            sub.size.width = value.size.width;
            subtextLabel_->setFrame(sub);
        }
    }
}

// The separate reuse identifier keeps these rows apart from plain field rows, which have no
// button. No action is attached here; button() lets the owner add one.
TaskDetailViewButtonTableCell::TaskDetailViewButtonTableCell()
    : TaskDetailViewTableCell(kReuseIdentifier), button_(std::make_shared<platform::Button>(Rect(262, 2, 40, 29))) {
    button_->setTitle("+");
    button_->setAccessibilityLabel(PZLocalization::localizedString("Add Subtask"));
    contentView().addSubview(button_);
}

std::shared_ptr<TaskDetailViewButtonTableCell> TaskDetailViewButtonTableCell::taskDetailViewTableCell() {
    return std::make_shared<TaskDetailViewButtonTableCell>();
}

// --- top cell ---------------------------------------------------------------------------------

TaskDetailViewTopCell::TaskDetailViewTopCell()
    : PZCustomButtonView(Rect(0, 0, 320, 60)),
      title_(std::make_shared<platform::Label>(Rect(44, 10, 226, 21))),
      checkboxButton_(std::make_shared<PZAnimatedDoneButtonS1>()),
      starButton_(std::make_shared<platform::Button>(Rect(276, 8, 40, 44))),
      priorityImage_(std::make_shared<PriorityIndicatorS1>()) {
    title_->setFont(platform::Font::withName("ArialMT", 16));
    title_->setBackgroundColor(std::nullopt);
    checkboxButton_->setFrame(Rect(2, 8, 40, 44));
    priorityImage_->setFrame(Rect(0, 0, 16, 16));
    // The star keeps its distance from the right edge as the cell widens, and titleWidth relies on
    // its position.
    starButton_->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin);
    addSubview(checkboxButton_);
    addSubview(title_);
    addSubview(starButton_);
    addSubview(priorityImage_);
    checkboxButton_->addTarget(this, [this](platform::Control&) { checkboxAction(); },
                               platform::ControlEventTouchUpInside);
    starButton_->addTarget(this, [this](platform::Control&) { starAction(); }, platform::ControlEventTouchUpInside);
    // Taken once, before layout changes the frame. heightForTitle adds to this fixed base; using
    // the current height instead would make the cell grow from one layout to the next.
    baseHeight_ = static_cast<float>(frame().height());
}

TaskDetailViewTopCell::~TaskDetailViewTopCell() = default;

void TaskDetailViewTopCell::setTask(std::shared_ptr<Task> task) {
    // The old observation ends before its task is released, so the cell stops following a record
    // it no longer shows.
    observation_.reset();
    task_ = std::move(task);
    if (task_) observation_ = RecordObservation(task_, this);
    priorityImage_->setTask(task_);
    setNeedsLayout();
    // Layout is forced now instead of waiting for the next pass, because the cell's height depends
    // on the new title.
    layoutIfNeeded();
}

void TaskDetailViewTopCell::dbObjectDidChange(DBModelObject&) {
    setNeedsLayout();
    layoutIfNeeded();
}

// At the initial width of 320 the title gets 276 - 44 - 10 = 222 points with the star, or 320 - 44
// - 11 = 265 without it. A result of exactly 0 beside the star also falls back to the full width.
float TaskDetailViewTopCell::titleWidth() const {
    const float titleX = static_cast<float>(title_->frame().x());
    float w = 0;
    if (PZPrefs::showStar()) w = static_cast<float>(starButton_->frame().x()) - titleX - 10;
    if (w == 0 || !PZPrefs::showStar()) w = static_cast<float>(frame().width()) - titleX - 11;
    return w;
}

float TaskDetailViewTopCell::heightForTitle(const std::optional<std::string>& text) const {
    float t = 0;
    if (text)
        t = static_cast<float>(std::ceil(
            platform::TextMeasure::sizeWithFont(*text, title_->font(), platform::Size{titleWidth(), 3000}).height));
    // With a base of 60, a text height of 19 gives 19 - 22 + 60 + 5 = 62, and 57 gives 57 - 30 +
    // 60 + 5 = 92. A missing title counts as 0 and gives 43.
    return t + (t > 40 ? -30 : -22) + baseHeight_ + 5;
}

void TaskDetailViewTopCell::layoutSubviews() {
    PZCustomButtonView::layoutSubviews();
    const PZStyle& style = PZStyle::pzStyle();
    const bool star = PZPrefs::showStar();
    // The preference is read again on each layout, which is why updateFromPrefsChange needs only
    // to ask for one.
    starButton_->setHidden(!star);
    const bool starred = task_ && task_->starred();
    starButton_->setImage(starred ? style.starOn() : style.starOff());
    starButton_->setImage(starred ? style.starOnHighlighted() : style.starOffHighlighted(),
                          platform::ControlStateHighlighted);
    starButton_->setAccessibilityLabel(PZLocalization::localizedString(starred ? "Starred" : "Star"));
    const std::optional<std::string> text = task_ ? task_->title() : std::nullopt;
    Rect t = title_->frame();
    t.size.width = titleWidth();
    title_->setFrame(t);
    title_->setText(text.value_or(""));
    title_->setLineBreakMode(platform::LineBreakMode::WordWrap);
    title_->setNumberOfLines(0);
    setAccessibilityLabel(text.value_or(""));
    // The cell ends where the screen's scroller begins (it does not reach under it).
    const float wanted = heightForTitle(text);
    // The tolerance absorbs the rounding between the float result and the frame's double. The
    // wanted height does not depend on the current one, so after this resize a further layout
    // finds them equal and leaves the frame alone.
    if (std::fabs(frame().height() - wanted) > 0.01) {
        Rect f = frame();
        f.size.height = wanted;
        setFrame(f);
        Rect label = title_->frame();
        label.size.height = text ? std::ceil(platform::TextMeasure::sizeWithFont(*text, title_->font(),
                                                                                 platform::Size{titleWidth(), 3000})
                                                 .height)
                                 : 0;
        title_->setFrame(label);
    }
    if (PZPrefs::showPriority() && task_) {
        priorityImage_->setImage(style.cornerImageForPriority(task_->priority()));
        priorityImage_->setHidden(false);
    } else {
        priorityImage_->setHidden(true);
    }
    // State 1 is a completed task, 2 an open task that repeats and 0 anything else, including no
    // task. Completion is tested first, so a completed repeating task shows 1.
    int state = 0;
    if (task_ && task_->completed() != 0) state = 1;
    else if (task_ && !task_->repeatA().empty()) state = 2;
    checkboxButton_->setButtonState(state);
    checkboxButton_->setSelected(state == 1);
}

void TaskDetailViewTopCell::checkboxAction() {
    if (delegate_) delegate_->taskListTaskDetailCellDidCheckDone(true);
    // The delegate must run first, since it may change the completion read here. Its return value
    // is not used; the task itself is asked.
    checkboxButton_->setHighlighted(task_ && task_->completed() != 0);
}

void TaskDetailViewTopCell::starAction() {
    if (delegate_) delegate_->taskListTaskDetailCellDidChangeStar(true);
}

void TaskDetailViewTopCell::animateRepeat() { checkboxButton_->startRepeatAnimation(); }
