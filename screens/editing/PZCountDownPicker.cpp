/*
 * Drives a two-wheel duration picker in whole minutes. A turned wheel reports its row to
 * PZCountDownPicker, which turns it into hours and minutes, lifts a zero duration to one minute,
 * moves the wheels to match and then tells its event delegate. The inner PZCustomPicker keeps its
 * own hours and minutes for the unit words and the one-minute rule, so changes must reach it
 * through its selectRow. The old values beside the current ones decide which wheels are moved.
 */
#include "screens/editing/PZCountDownPicker.hpp"

#include <algorithm>
#include <cmath>

#include "platform/Color.hpp"
#include "platform/Font.hpp"
#include "platform/View.hpp"
#include "shell/PZLocalization.hpp"

namespace {

std::string unitWord(int component, bool plural) {
    if (component == 0) return PZLocalization::localizedString(plural ? "hours" : "hour");
    return PZLocalization::localizedString(plural ? "mins" : "min");
}

std::shared_ptr<platform::Label> unitLabel(const platform::Rect& frame, const std::string& text) {
    auto label = std::make_shared<platform::Label>(frame);
    label->setFont(platform::Font::boldSystemFont(17));
    label->setBackgroundColor(platform::Color::clear());
    label->setShadowColor(platform::Color::whiteColor());
    label->setShadowOffset(platform::Size{0, 1});
    label->setText(text);
    return label;
}

}  // namespace

// --- PZCustomPicker --------------------------------------------------------------------------------

PZCustomPicker::PZCustomPicker(const platform::Rect& frame) : platform::PickerView(frame) {
    // The indicators' artwork is not part of the bundle: plain views of their size.
    for (auto* v : {&selectionZeroIndicator_, &selectionOneIndicator_}) {
        *v = std::make_shared<platform::ImageView>();
        (*v)->setFrame(platform::Rect(0, 0, 127, 46));
        // Index 0 puts the indicator beneath the other subviews, so it does not cover the wheels.
        insertSubview(*v, 0);
    }
    // Both words start plural to match the initial flags; setLabel skips a form the flag already
    // has, so a mismatch here would leave a wrong word standing.
    hoursComponentLabel_ = unitLabel(platform::Rect(0, 0, 60, 24), unitWord(0, true));
    minutesComponentLabel_ = unitLabel(platform::Rect(0, 0, 60, 24), unitWord(1, true));
    addSubview(hoursComponentLabel_);
    addSubview(minutesComponentLabel_);
}

std::string PZCustomPicker::unitTextForComponent(int component) {
    if (component == 0) return hoursLabelText();
    if (component == 1) return minutesLabelText();
    return "";
}

void PZCustomPicker::setLabel(int component, bool plural) {
    bool& flag = component == 0 ? hoursPlural_ : minutesPlural_;
    // Several paths ask for the same form during one change; stopping here keeps them from
    // starting a second fade.
    if (flag == plural) return;
    flag = plural;
    // The member label is never replaced: a temporary one covers it during the fade and is then
    // removed. Until that ends, hoursLabelText and minutesLabelText still return the previous
    // word.
    std::shared_ptr<platform::Label> old = component == 0 ? hoursComponentLabel_ : minutesComponentLabel_;
    const std::string word = unitWord(component, plural);
    auto fresh = unitLabel(old->frame(), word);
    fresh->setFont(old->font());
    if (auto* parent = old->superview()) parent->addSubview(fresh);
    // To singular the new word shows at once and the old fades out; to
    // plural the new one fades in. At the end the old label takes the word.
    fresh->setAlpha(plural ? 0 : 1);
    // Weak, so the completion skips a label that is gone by then.
    std::weak_ptr<platform::Label> weakOld = old, weakFresh = fresh;
    platform::ViewAnimation::animate(
        0.5,
        [old, fresh, plural] {
            if (plural) fresh->setAlpha(1);
            else old->setAlpha(0);
        },
        [weakOld, weakFresh, word](bool) {
            if (auto o = weakOld.lock()) {
                o->setText(word);
                o->setAlpha(1);
            }
            if (auto f = weakFresh.lock()) f->removeFromSuperview();
        });
}

void PZCustomPicker::selectRow(int row, int component, bool animated) {
    if (component == 0) {
        // Going to 0 hours from, say, 1 hour 0 minutes would leave no duration, so the minutes
        // become 1.
        if (row == 0 && minutesValue_ == 0) {
            minutesValue_ = 1;
            reloadComponent(1);
        }
        oldHours_ = hoursValue_;
        hoursValue_ = row;
        // Only 1 is singular; zero reads "hours".
        setLabel(0, row != 1);
    } else if (component == 1) {
        // 3000 is a multiple of 60, so the shift keeps the minute: row 5 becomes 3005, and 3005
        // mod 60 is 5. It leaves room to spin both ways.
        if (row <= 60 && !animated) row += 3000;
        int minute = row % 60;
        if (minute == 0 && hoursValue_ == 0) minute = 1;
        setLabel(1, minute != 1);
        oldMinutes_ = minutesValue_;
        minutesValue_ = minute;
    }
    // The qualified call reaches the platform's version; an unqualified one would recurse.
    platform::PickerView::selectRow(row, component, animated);
}

// Everything hangs off the centre line. At a width of 320 the indicators start at 33 and 160 and
// meet in the middle, and the unit words start at 82 and 214.
void PZCustomPicker::layoutSubviews() {
    platform::PickerView::layoutSubviews();
    const double width = bounds().width();
    auto place = [](const std::shared_ptr<platform::ImageView>& v, double x) {
        v->setFrame(platform::Rect(x, 82, 127, v->frame().height()));
    };
    place(selectionZeroIndicator_, width / 2 - 127);
    place(selectionOneIndicator_, width / 2);
    auto move = [](const std::shared_ptr<platform::Label>& l, double x) {
        l->setFrame(platform::Rect(x, 97, l->frame().width(), l->frame().height()));
    };
    move(hoursComponentLabel_, width / 2 - 78);
    move(minutesComponentLabel_, width / 2 + 54);
}

// --- PZCustomPickerView ----------------------------------------------------------------------------

PZCustomPickerView::PZCustomPickerView(const platform::Rect& frame) : platform::View(frame) {
    picker_ = std::make_shared<PZCustomPicker>(platform::Rect(0, 0, frame.width(), frame.height()));
    addSubview(picker_);
    for (auto* v : {&leftEdge_, &leftFrame_, &rightFrame_, &rightEdge_}) {
        *v = std::make_shared<platform::ImageView>();
        addSubview(*v);
    }
}

void PZCustomPickerView::layoutSubviews() {
    platform::View::layoutSubviews();
    if (picker_) picker_->setFrame(platform::Rect(0, 0, bounds().width(), bounds().height()));
    for (auto* v : {&leftEdge_, &leftFrame_, &rightFrame_, &rightEdge_}) (*v)->setHidden(true);
}

// --- PZCountDownPicker -----------------------------------------------------------------------------

PZCountDownPicker::PZCountDownPicker(const platform::Rect& frame) : PZCustomPickerView(frame) {
    // The source and delegate come first because the selections below need the wheels to have
    // rows.
    picker_->setDataSource(this);
    picker_->setDelegate(this);
    picker_->setShowsSelectionIndicator(true);
    picker_->selectRow(0, 0, false);
    // Row 3001 stands for minute 1, matching the initial fields, and makes the minutes word
    // singular.
    picker_->selectRow(1 + kMinuteMiddle, 1, true);
    updateLabels();
}

PZCountDownPicker::~PZCountDownPicker() {
    // The picker is shared and may outlive this object, while its source and delegate are plain
    // pointers.
    picker_->setDataSource(nullptr);
    picker_->setDelegate(nullptr);
}

void PZCountDownPicker::setMinutesValue(int v) {
    // An equal value leaves oldMinutes_ alone, so the wheel still counts as dirty from the last
    // real change. The hours setter works the same way.
    if (v == minutesValue_) return;
    oldMinutes_ = minutesValue_;
    minutesValue_ = v;
}

void PZCountDownPicker::setHoursValue(int v) {
    if (v == hoursValue_) return;
    oldHours_ = hoursValue_;
    hoursValue_ = v;
}

// Sets the time from code and does not call the event delegate. Seconds beyond a full minute are
// dropped: 5400 gives 1 hour 30 minutes, and 3659 gives 1 hour 0 minutes. Negative input counts as
// 0 and so becomes 1 minute. The hours wheel has rows 0 to 47, so durations below 172800 seconds
// fit it.
void PZCountDownPicker::setCountDownDuration(double seconds, bool animated) {
    // Taken before the new values are worked out, so that only a wheel whose value differs is
    // moved.
    oldHours_ = hoursValue_;
    oldMinutes_ = minutesValue_;
    const double s = std::max(0.0, seconds);
    hoursValue_ = static_cast<int>(std::floor(s / 3600));
    minutesValue_ = static_cast<int>(std::fmod(std::floor(s / 60), 60));
    if (hoursValue_ == 0 && minutesValue_ == 0) minutesValue_ = 1;
    updateLabels();
    updateWheelsAnimated(animated);
}

void PZCountDownPicker::updateLabels() {
    picker_->setLabel(0, hoursValue_ != 1);
    picker_->setLabel(1, minutesValue_ != 1);
}

int PZCountDownPicker::minutesRowValue() const {
    const int row = picker_->selectedRowInComponent(1);
    // Rows below 62 are too near the top to spin back far, so the target is in the middle: minute
    // 10 gives 3010. From row 3125 the turn starts at 3125 / 60 * 60 = 3120, and minute 10 gives
    // 3130.
    if (row < 62) return minutesValue_ + kMinuteMiddle;
    return row / 60 * 60 + minutesValue_;
}

void PZCountDownPicker::updateWheelsAnimated(bool animated) {
    // Hours go first because the picker checks a zero minute against its own hours. Going from
    // 0:01 to 1:00 in the other order would turn minute 0 into 1.
    if (hoursDirty()) picker_->selectRow(hoursValue_, 0, animated);
    if (minutesDirty()) picker_->selectRow(minutesRowValue(), 1, animated);
}

std::shared_ptr<platform::Label> PZCountDownPicker::labelWithFrame(const platform::Rect& frame) {
    auto label = std::make_shared<platform::Label>(frame);
    label->setFont(platform::Font::boldSystemFont(26));
    label->setShadowColor(platform::Color::whiteColor());
    label->setShadowOffset(platform::Size{0, 1});
    label->setTextAlignment(platform::TextAlignment::Right);
    label->setBackgroundColor(platform::Color::clear());
    return label;
}

int PZCountDownPicker::pickerViewNumberOfRowsInComponent(platform::PickerView&, int component) {
    return component == 0 ? kHourRows : kMinuteRows;
}

// Builds a new view for each request and ignores the one offered for reuse. A minutes row shows
// its remainder, so row 3125 reads 5. The grey zero depends on hoursValue_, so rows already built
// go stale when the hours reach or leave 0 and must be reloaded.
std::shared_ptr<platform::View> PZCountDownPicker::pickerViewViewForRow(platform::PickerView&, int row, int component,
                                                                       std::shared_ptr<platform::View>) {
    auto view = std::make_shared<platform::View>(platform::Rect(0, 0, 120, 44));
    view->setBackgroundColor(platform::Color::clear());
    const int value = component == 0 ? row : row % 60;
    auto label = labelWithFrame(component == 0 ? platform::Rect(0, 5, 43, 32) : platform::Rect(0, 5, 46, 32));
    label->setText(std::to_string(value));
    if (component == 1 && value == 0 && hoursValue_ == 0) {
        label->setTextColor(platform::Color::lightGray());
        label->setShadowColor(std::nullopt);
    } else {
        label->setTextColor(platform::Color::black());
    }
    view->addSubview(label);
    return view;
}

void PZCountDownPicker::pickerViewDidSelectRow(platform::PickerView& picker, int row, int component) {
    if (component == 0) {
        setHoursValue(row);
        // Going from 0 to 2 hours or back changes the colour of the zero minute; going from 2 to 3
        // does not.
        bool reload = oldHours_ == 0 || hoursValue_ == 0;
        if (hoursValue_ == 0 && minutesValue_ == 0) {
            setMinutesValue(1);
            reload = true;
        }
        if (reload) picker.reloadComponent(1);
    } else {
        setMinutesValue(row % 60);
        if (hoursValue_ == 0 && minutesValue_ == 0) {
            // Passing through 0 leaves oldMinutes_ at 0, so the minutes wheel is dirty and moves
            // on: from row 3060 to 3061.
            setMinutesValue(1);
            picker.reloadComponent(1);
        }
    }
    updateWheelsAnimated(true);
    updateLabels();
    // Told last, after the correction, so the delegate gets at least 60 seconds.
    if (eventDelegate_) eventDelegate_->pzCountDownPickerDidChangeValue(*this, countDownDuration());
}

void PZCountDownPicker::drawRect(const platform::Rect& rect) {
    PZCustomPickerView::drawRect(rect);
    // Calls the platform's selection directly, leaving the picker's kept values and unit words
    // alone; minute 1 goes to row 3001.
    if (picker_->selectedRowInComponent(1) == 0)
        picker_->platform::PickerView::selectRow(minutesValue_ + kMinuteMiddle, 1, false);
}
