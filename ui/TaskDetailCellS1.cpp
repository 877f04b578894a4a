/*
 * Draws one task row by pulling everything from the task on each pass. Setting a task or saving
 * the observed record ends in redraw, which draws at once: drawRect first assigns field types to
 * the metadata views, then updateHiddenStates fills texts, images and the row height, then
 * updateLayout places what is visible. That order matters, because the layout counts the views
 * left visible by the steps before it. Taps go the other way, to the delegate, after which the
 * button images are read back from the task. The observation is dropped when the row is recycled
 * or leaves its superview, and setTask starts it again.
 */
#include "ui/TaskDetailCellS1.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/Font.hpp"
#include "platform/RunLoop.hpp"
#include "platform/TableView.hpp"
#include "platform/ViewController.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Task.hpp"
#include "store/TaskTexts.hpp"
#include "ui/DetailListCellBackground.hpp"
#include "ui/PZStyle.hpp"

namespace {

using platform::Rect;

constexpr double kIndentationWidth = 10;   // the toolkit's indentation step
// Both tests against this width are strict. At exactly 330 the third view is still hidden, because
// assignMetadataFields hands it -1 unless the row is wider.
constexpr double kNarrowestWithThirdField = 330;
constexpr int kDueDateField = 5;

// Absent and empty text count the same, so a note stored as "" shows no note icon and takes no
// room from the title.
bool hasText(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

// --- done button ----------------------------------------------------------------------------

PZAnimatedDoneButtonS1::PZAnimatedDoneButtonS1()
    : Control(Rect(0, 0, 40, 44)),
      backgroundView_(std::make_shared<platform::ImageView>(Rect(8, 10, 24, 24))),
      repeatView_(std::make_shared<platform::ImageView>(Rect(8, 10, 24, 24))) {
    repeatView_->setImage(PZStyle::pzStyle().checkboxRepeat());
    addSubview(backgroundView_);
    addSubview(repeatView_);
    setAccessibilityLabel(PZLocalization::localizedString("Checkbox"));
    // Called although buttonState_ is already 0: this sets the first images and accessibility
    // value and hides the repeat view.
    setButtonState(0);
}

void PZAnimatedDoneButtonS1::setButtonState(int state) {
    const PZStyle& style = PZStyle::pzStyle();
    switch (state) {
        case 0:
        case 2:
            backgroundView_->setImage(style.checkboxUnchecked());
            backgroundView_->setHighlightedImage(style.checkboxUncheckedHighlighted());
            accessibilityValue_ = PZLocalization::localizedString(state == 0 ? "Not completed" : "Repeating");
            break;
        case 1:
            backgroundView_->setImage(style.checkboxChecked());
            backgroundView_->setHighlightedImage(style.checkboxCheckedHighlighted());
            accessibilityValue_ = PZLocalization::localizedString("Completed");
            break;
        default:
            // An unknown state leaves before the lines below, so images, repeat view and
            // buttonState_ keep their last consistent values.
            return;
    }
    repeatView_->setHidden(state != 2);
    buttonState_ = state;
}

void PZAnimatedDoneButtonS1::startRepeatAnimation() { spinLayer(*repeatView_, 0.6, 1); }

// Records a full turn with its sign (direction 1 gives about 6.28, -1 gives -6.28) and marks the
// button as animating until the posted callback runs. The button must be owned by a shared_ptr,
// since shared_from_this is used.
void PZAnimatedDoneButtonS1::spinLayer(platform::View& layer, double duration, int direction) {
    (void)layer;
    (void)duration;
    lastSpinAngle_ = direction * 2 * std::numbers::pi;
    animating_ = true;
    // Animations complete at once; their end is told on the next pass.
    std::weak_ptr<platform::Object> self = shared_from_this();
    // The callback holds only a weak pointer, so a button destroyed before the next pass is not
    // kept alive and the callback does nothing.
    platform::RunLoop::main().post([self] {
        if (auto button = std::dynamic_pointer_cast<PZAnimatedDoneButtonS1>(self.lock())) button->animationDidStop(true);
    });
}

void PZAnimatedDoneButtonS1::setControlHighlighted(platform::View& view, bool highlighted) {
    if (auto* control = dynamic_cast<platform::Control*>(&view)) {
        // The qualified call bypasses a nested control's own override. An override like the one
        // below walks its subviews itself, and the loop at the end of this method would then walk
        // them a second time.
        control->platform::Control::setHighlighted(highlighted);
    } else if (auto* image = dynamic_cast<platform::ImageView*>(&view)) {
        image->setHighlighted(highlighted);
    }
    for (const auto& sub : view.subviews()) setControlHighlighted(*sub, highlighted);
}

void PZAnimatedDoneButtonS1::setHighlighted(bool highlighted) {
    Control::setHighlighted(highlighted);
    for (const auto& sub : subviews()) setControlHighlighted(*sub, highlighted);
}

// --- metadata view --------------------------------------------------------------------------

MetadataViewS1::MetadataViewS1(const Rect& frame)
    : View(frame),
      metadataIcon_(std::make_shared<platform::ImageView>(Rect(0, 1, 12, 12))),
      metadataLabel_(std::make_shared<platform::Label>(Rect(14, 0, frame.width() - 14, frame.height()))) {
    metadataLabel_->setFont(platform::Font::systemFont(11));
    metadataLabel_->setBackgroundColor(std::nullopt);
    metadataLabel_->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    addSubview(metadataIcon_);
    addSubview(metadataLabel_);
}

// The same pointer returns early even if the task's contents have changed; a caller that wants
// fresh text for the same task has to call layoutSubviews itself, as updateHiddenStates does.
void MetadataViewS1::setTask(std::shared_ptr<Task> task) {
    if (task == task_) return;
    task_ = std::move(task);
    layoutSubviews();
}

void MetadataViewS1::setType(int type) {
    if (type == type_) return;
    type_ = type;
    layoutSubviews();
}

double MetadataViewS1::width() const {
    return platform::TextMeasure::width(metadataLabel_->text(), metadataLabel_->font());
}

// Refills the icon and text rather than moving anything. Without a task, with type -1 or with an
// empty field text, both are cleared, so a reused view keeps nothing of its former task.
void MetadataViewS1::layoutSubviews() {
    std::optional<std::string> text;
    if (task_ && type_ >= 0) text = TaskTexts::metadataForField(*task_, type_, false);
    if (!hasText(text)) {
        metadataIcon_->setImage(nullptr);
        metadataLabel_->setText("");
        return;
    }
    metadataIcon_->setImage(PZStyle::pzStyle().displayListIconForType(type_, 4));
    metadataLabel_->setText(*text);
    // task_ needs no null test here: text is only filled when there is a task, and the empty case
    // has already returned. The colour is set on both branches because the label is reused.
    if (type_ == kDueDateField && task_->isOverdue())
        metadataLabel_->setTextColor(platform::Color::rgba(0.635, 0.161, 0.059));
    else
        metadataLabel_->setTextColor(platform::Color::rgba(0.35, 0.35, 0.35));
}

// --- priority mark --------------------------------------------------------------------------

PriorityIndicatorS1::PriorityIndicatorS1() : ImageView(Rect(0, 0, 14, 14)) { showPriority(0); }

// Passing null ends the observation but leaves the last corner image in place. For the same task
// nothing happens here; its later priority changes arrive through dbObjectDidChange.
void PriorityIndicatorS1::setTask(std::shared_ptr<Task> task) {
    if (task == task_) return;
    observation_.reset();
    task_ = std::move(task);
    if (task_) {
        observation_ = RecordObservation(task_, this);
        showPriority(task_->priority());
    }
}

void PriorityIndicatorS1::dbObjectDidChange(DBModelObject&) {
    // Saves that leave the priority alone skip the image change and the layout request.
    if (task_ && task_->priority() != shownPriority_) showPriority(task_->priority());
}

void PriorityIndicatorS1::showPriority(int priority) {
    shownPriority_ = priority;
    setImage(PZStyle::pzStyle().cornerImageForPriority(priority));
    setNeedsLayout();
}

// --- the row --------------------------------------------------------------------------------

TaskListTaskDetailCell::TaskListTaskDetailCell(std::string reuseIdentifier)
    : TableViewCell(platform::TableViewCellStyle::Default, std::move(reuseIdentifier)) {}

TaskListTaskDetailCell::~TaskListTaskDetailCell() = default;   // the token leaves the observer list

// Falls back to a directly built row when the interface file yields none. The base height is taken
// from the frame in both cases, and heightForTitle later adds to it.
std::shared_ptr<TaskListTaskDetailCell> TaskListTaskDetailCell::taskDetailCell() {
    auto cell = platform::InterfaceFile::loadFirst<TaskDetailCellS1>(PZStyle::pzStyle().taskListTableCellNIBName(),
                                                                    nullptr);
    if (!cell) cell = std::make_shared<TaskDetailCellS1>();
    cell->setBaseHeight(cell->frame().height());
    return cell;
}

void TaskListTaskDetailCell::setTask(std::shared_ptr<Task> task) {
    // The second condition covers a recycled row given the same task again: prepareForReuse ended
    // the observation but kept task_, so comparing pointers alone would leave the row deaf to
    // saves.
    if (task != task_ || !observation_.active()) {
        observation_.reset();
        task_ = std::move(task);
        if (task_) observation_ = RecordObservation(task_, this);
    }
    redraw();
}

void TaskListTaskDetailCell::redraw() {
    setNeedsDisplay();
    displayIfNeeded();
}

void TaskListTaskDetailCell::drawRect(const Rect&) { assignMetadataFields(); }

// The list's first field goes to view 4, the last in the row, and the next three to views 1 to 3.
// Fields {5, 3, 7} thus put 3 and 7 in views 1 and 2, 5 in view 4, and -1 in view 3. An empty list
// leaves the previous assignment untouched.
void TaskListTaskDetailCell::assignMetadataFields() {
    const std::vector<std::int32_t> fields = Task::metadataFieldsForType(type_);
    if (fields.empty()) return;
    // A missing or negative entry becomes -1, the value that hides a view.
    auto entry = [&fields](std::size_t i) { return i < fields.size() && fields[i] >= 0 ? fields[i] : -1; };
    setMetadata4FieldType(entry(0));
    setMetadata1FieldType(entry(1));
    setMetadata2FieldType(entry(2));
    setMetadata3FieldType(frame().width() > kNarrowestWithThirdField ? entry(3) : -1);
}

void TaskListTaskDetailCell::prepareForReuse() {
    TableViewCell::prepareForReuse();
    observation_.reset();
}

void TaskListTaskDetailCell::willMoveToSuperview(platform::View* newSuperview) {
    TableViewCell::willMoveToSuperview(newSuperview);
    if (!newSuperview) observation_.reset();   // leaving the table ends the observation
}

// --- the row of the current theme -----------------------------------------------------------

TaskDetailCellS1::TaskDetailCellS1()
    : TaskListTaskDetailCell("TodoTableCell"),
      title_(std::make_shared<platform::Label>(Rect(42, 7, 220, 20))),
      checkboxButton_(std::make_shared<PZAnimatedDoneButtonS1>()),
      starButton_(std::make_shared<platform::Button>(Rect(286, 0, 34, 44))),
      priorityImage_(std::make_shared<PriorityIndicatorS1>()) {
    setFrame(Rect(0, 0, 320, 44));
    setOpaque(false);
    // The drawn backgrounds: the plain row, and the selected row with its bottom separator.
    setBackgroundView(std::make_shared<DetailListCellBackground>(bounds()));
    setSelectedBackgroundView(std::make_shared<DetailListCellBackgroundHighlighted>(bounds()));
    const PZStyle& style = PZStyle::pzStyle();
    title_->setFont(platform::Font::withName("ArialMT", 16));
    title_->setBackgroundColor(std::nullopt);
    contentView().addSubview(checkboxButton_);
    contentView().addSubview(title_);
    // The four views start on the same spot and hidden; updateLayout spreads them out once fields
    // are assigned.
    for (int i = 0; i < 4; ++i) {
        metadata_[i] = std::make_shared<MetadataViewS1>(Rect(42, 26, 80, 14));
        metadata_[i]->setHidden(true);
        contentView().addSubview(metadata_[i]);
    }
    // updateLayout never moves the star, so this mask is what keeps it at the right edge when the
    // row's width changes.
    starButton_->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin);
    contentView().addSubview(starButton_);
    contentView().addSubview(priorityImage_);
    // Icons start hidden at x 0. Only their x changes later, so y 6 and the 10 by 10 size set here
    // stay.
    auto icon = [this](const char* name) {
        auto view = std::make_shared<platform::ImageView>(platform::Image::imageNamed(name));
        view->setFrame(Rect(0, 6, 10, 10));
        view->setHidden(true);
        contentView().addSubview(view);
        return view;
    };
    timerImage_ = icon("icon_timer.png");
    parentImage_ = icon("icon_parent.png");
    childImage_ = icon("icon_child.png");
    alarmImage_ = icon("icon_alarm.png");
    noteImage_ = icon("icon_note.png");
    sharedImage_ = icon("icon_shared.png");
    starButton_->setImage(style.starOff());
    starButton_->setAccessibilityLabel(PZLocalization::localizedString("Star"));
    // The handler captures a plain this, so the button must not send touches after the row is
    // gone.
    checkboxButton_->addTarget(this, [this](platform::Control&) { checkboxAction(); },
                               platform::ControlEventTouchUpInside);
    starButton_->addTarget(this, [this](platform::Control&) { starAction(); }, platform::ControlEventTouchUpInside);
}

// One builder serves both names: postfix "S1" registers "TaskDetailTableCellS1" and
// "TaskDetailTableCelliPadS1". It has to run before taskDetailCell for the load by name to find
// it.
void TaskDetailCellS1::registerInterfaceFile(const std::string& stylePostfix) {
    auto builder = [](platform::Object*) -> std::vector<std::shared_ptr<platform::Object>> {
        auto cell = std::make_shared<TaskDetailCellS1>();
        cell->setBaseHeight(cell->frame().height());
        return {cell};
    };
    platform::InterfaceFile::registerBuilder("TaskDetailTableCell" + stylePostfix, builder);
    platform::InterfaceFile::registerBuilder("TaskDetailTableCelliPad" + stylePostfix, builder);
}

// Gives the x where the title must end, measured from the row's left edge, so callers subtract the
// title's own x. The tests run from the leftmost icon to the rightmost, and the first match leaves
// room for those after it. A shared task in a 320 wide row ends at 208, which with x 42 makes a
// title 166 wide.
double TaskDetailCellS1::titleWidthForTask(const Task& task, double w) {
    if (task.shared()) return w - 112;
    if (task.timeron() != 0) return w - 102;
    if (PZPrefs::isLoginValid() && (task.parentid() != 0 || task.children() != 0)) return w - 90;
    if (task.reminder() != 0) return w - 80;
    if (hasText(task.note())) return w - 70;
    if (PZPrefs::showStar()) return w - 56;
    return w - 11;
}

// Takes number 1 to 4, one more than the array index.
void TaskDetailCellS1::setMetadataFieldType(int number, int field) {
    MetadataViewS1& view = *metadata_[number - 1];
    view.setType(field);
    bool hidden = field == -1;
    if (number == 3 && frame().width() < kNarrowestWithThirdField) hidden = true;
    view.setHidden(hidden);
}

void TaskDetailCellS1::setMetadata1FieldType(int field) {
    TaskListTaskDetailCell::setMetadata1FieldType(field);
    setMetadataFieldType(1, field);
}
void TaskDetailCellS1::setMetadata2FieldType(int field) {
    TaskListTaskDetailCell::setMetadata2FieldType(field);
    setMetadataFieldType(2, field);
}
void TaskDetailCellS1::setMetadata3FieldType(int field) {
    TaskListTaskDetailCell::setMetadata3FieldType(field);
    setMetadataFieldType(3, field);
}
void TaskDetailCellS1::setMetadata4FieldType(int field) {
    TaskListTaskDetailCell::setMetadata4FieldType(field);
    setMetadataFieldType(4, field);
}

// Single-line mode, or a row without a task, gives 44. Otherwise the text is wrapped to the
// title's width and added to the base height, less an allowance that is larger when the first
// metadata view is hidden. With base 44 and text 60 high that is 64 without metadata and 82 with
// it. The hidden flag comes from the latest field assignment.
double TaskDetailCellS1::heightForTitle(const std::string& text) {
    if (!PZPrefs::multiline() || !task()) return 44;
    const double width = titleWidthForTask(*task(), frame().width()) - title_->frame().x();
    const double measured =
        platform::TextMeasure::sizeWithFont(text, title_->font(), {width, 3000}, platform::LineBreakMode::WordWrap)
            .height;
    if (metadata_[0]->isHidden() && measured > 40) return baseHeight_ + measured - 40;
    return baseHeight_ + measured - 22;
}

void TaskDetailCellS1::checkboxAction() {
    if (delegate()) delegate()->taskListTaskDetailCellDidCheckDone(*this, true);
    // Read after the delegate call, so the highlight shows what the delegate made of the task;
    // without a delegate it just returns to the task's state.
    checkboxButton_->setHighlighted(task() && task()->completed() != 0);
}

void TaskDetailCellS1::starAction() {
    if (delegate()) delegate()->taskListTaskDetailCellDidChangeStar(*this, true);
    updateStarImages();
}

void TaskDetailCellS1::updateStarImages() {
    const PZStyle& style = PZStyle::pzStyle();
    const auto& image = task() && task()->starred() ? style.starOn() : style.starOff();
    // Both control states get the same image, so pressing the star does not flash a different one.
    starButton_->setImage(image, platform::ControlStateNormal);
    starButton_->setImage(image, platform::ControlStateHighlighted);
    starButton_->setAccessibilityLabel(PZLocalization::localizedString(task() && task()->starred() ? "Starred" : "Star"));
}

void TaskDetailCellS1::drawRect(const Rect& rect) {
    // Must come first: it sets the field types that updateHiddenStates reports as changed and the
    // hidden flags that updateLayout counts.
    TaskListTaskDetailCell::drawRect(rect);
    if (!task()) return;
    // Taken before updateHiddenStates, which writes the new height into the frame. If the two
    // differ, the table reloads this row so that its neighbours can move.
    const double heightBefore = frame().height();
    std::vector<int> changed = updateHiddenStates();
    updateLayout();
    setAccessibilityLabel(TaskTexts::accessibilityLabelWithMetadataFields(*task(), changed));
    if (frame().height() != heightBefore && myTableView_) {
        if (auto path = myTableView_->indexPathForCell(this))
            myTableView_->reloadRowsAtIndexPaths({*path}, platform::TableViewRowAnimation::None);
    }
}

// Fills the row from its task and returns the field types of the metadata views that received a
// new task, used for the accessibility label. The caller has checked that a task is set.
std::vector<int> TaskDetailCellS1::updateHiddenStates() {
    const Task& t = *task();
    std::vector<int> changed;
    for (auto& view : metadata_) {
        if (view->task() == task()) {
            // The task pointer is unchanged but its fields may have been saved since, and setTask
            // would return early, so the text is refreshed directly.
            view->layoutSubviews();
        } else {
            view->setTask(task());
            changed.push_back(view->type());
        }
    }
    parentImage_->setHidden(t.parentid() == 0);
    childImage_->setHidden(t.children() == 0);
    alarmImage_->setHidden(t.reminder() == 0);
    noteImage_->setHidden(!hasText(t.note()));

    const bool showStar = PZPrefs::showStar();
    starButton_->setHidden(!showStar);
    if (showStar) updateStarImages();

    Rect titleFrame = title_->frame();
    titleFrame.size.width = titleWidthForTask(t, frame().width()) - titleFrame.x();
    title_->setText(t.title().value_or(""));

    // The delegate decides the height; without one the row is 44 high, even in multiline mode.
    const double height = delegate() ? delegate()->heightForRowWithTask(t) : 44;
    Rect cellFrame = frame();
    cellFrame.size.height = height;
    setFrame(cellFrame);
    if (PZPrefs::multiline()) {
        title_->setLineBreakMode(platform::LineBreakMode::WordWrap);
        title_->setNumberOfLines(0);
        titleFrame.size.height = platform::TextMeasure::sizeWithFont(title_->text(), title_->font(),
                                                                    {titleFrame.width(), 3000})
                                     .height;
        if (backgroundView()) {
            Rect r = backgroundView()->frame();
            r.size.height = height;
            backgroundView()->setFrame(r);
        }
        if (selectedBackgroundView()) {
            Rect r = selectedBackgroundView()->frame();
            r.size.height = height;
            selectedBackgroundView()->setFrame(r);
        }
    } else {
        title_->setLineBreakMode(platform::LineBreakMode::TruncateTail);
        title_->setNumberOfLines(1);
        // Measures a fixed letter instead of the title, so an empty title still gets one line of
        // height.
        titleFrame.size.height = platform::TextMeasure::sizeWithFont("H", title_->font(), {100, 3000}).height;
    }
    titleFrame.origin.y = height < 40 ? 7 : 6;
    title_->setFrame(titleFrame);

    if (PZPrefs::showPriority()) {
        priorityImage_->setTask(task());
        priorityImage_->setHidden(false);
    } else {
        priorityImage_->setHidden(true);
    }

    // A running spin keeps its images until it stops. Otherwise completed wins over repeating: a
    // completed task with a non-empty repeatA shows state 1, not 2.
    if (!checkboxButton_->animating()) {
        const int state = t.completed() != 0 ? 1 : (!t.repeatA().empty() ? 2 : 0);
        checkboxButton_->setButtonState(state);
        checkboxButton_->setSelected(t.completed() != 0);
    }
    layoutSubviews();
    return changed;
}

// Shifts an indented row, then shares the width among the visible metadata views and lines up the
// status icons from the right.
void TaskDetailCellS1::updateLayout() {
    const Task& t = *task();
    if (indentationLevel() > 0) {
        // The unindented frame is kept once, so repeated draws start from the same width. At level
        // 2 a 320 wide row becomes x 20, width 300 every time; working from the current frame
        // would shrink it by 20 more on each draw.
        if (!haveOriginalSize_) {
            originalSize_ = frame();
            haveOriginalSize_ = true;
        }
        Rect r = frame();
        r.origin.x = indentationLevel() * kIndentationWidth;
        r.size.width = originalSize_.width() - r.x();
        setFrame(r);
    }
    const double width = frame().width();
    const bool showStar = PZPrefs::showStar();
    const double reserve = showStar ? 34 : 10;
    // The first view is counted even when hidden, so n is at least 1 and the division below never
    // divides by zero.
    int n = 1;
    for (int i = 1; i < 4; ++i)
        if (!metadata_[i]->isHidden()) ++n;
    // Equal shares with gaps of 2, rounded down. For width 320 with the star and three views: (320
    // - 40 - 34 - 4) / 3 gives 80, so the views start at 42, 124 and 206 and end at 286, where the
    // star begins.
    const double s = std::floor((width - 40 - reserve - 2 * (n - 1)) / n);
    double x = 42;
    for (auto& view : metadata_) {
        if (view->isHidden()) continue;
        Rect r = view->frame();
        if (r.x() != x || r.width() != s) {
            r.origin.x = x;
            r.size.width = s;
            view->setFrame(r);
        }
        x += s + 2;
    }

    auto placeAt = [](platform::ImageView& icon, double x) {
        Rect r = icon.frame();
        r.origin.x = x;
        icon.setFrame(r);
    };
    // The note icon anchors the others. At width 320 with the star it sits at 266, the alarm at
    // 256, parent and child at 246, the timer at 234 and shared at 224. Hidden icons keep their
    // slots, so the visible ones never shift.
    const double noteX = width - reserve - 10 - noteImage_->frame().width();
    placeAt(*noteImage_, noteX);
    placeAt(*alarmImage_, noteX - 10);
    placeAt(*parentImage_, noteX - 20);
    placeAt(*childImage_, noteX - 20);
    placeAt(*timerImage_, noteX - 32);
    placeAt(*sharedImage_, noteX - 42);

    timerImage_->setHidden(t.timeron() == 0);
    sharedImage_->setHidden(!t.shared());
    // Overrides the flags set in updateHiddenStates. Parent and child share one slot, so a task
    // that has both shows only the parent icon.
    if (PZPrefs::isLoginValid() && PZPrefs::usingSubtasks()) {
        const bool hasParent = t.parentid() != 0;
        parentImage_->setHidden(!hasParent);
        childImage_->setHidden(hasParent || t.children() == 0);
    } else {
        parentImage_->setHidden(true);
        childImage_->setHidden(true);
    }
    alarmImage_->setHidden(t.reminder() == 0);
    noteImage_->setHidden(!hasText(t.note()));
}
