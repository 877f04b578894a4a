/*
 * Keeps the selection of row wheels and of a date wheel, and turns both into text. The picker asks
 * its data source for counts each time it needs them and holds one selected row and one reload
 * count per component, in vectors that grow on demand. A turned wheel is checked, goes through
 * selectRow and only then reaches the delegate. The date picker stores a moment and a countdown
 * apart; its mode decides which one spinTo changes and displayText shows.
 */
#include "platform/PickerView.hpp"

#include <unicode/datefmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "platform/Device.hpp"
#include "platform/Label.hpp"

namespace platform {

int PickerView::numberOfComponents() { return dataSource_ ? std::max(0, dataSource_->numberOfComponentsInPickerView(*this)) : 0; }

int PickerView::numberOfRowsInComponent(int component) {
    if (!dataSource_ || component < 0 || component >= numberOfComponents()) return 0;
    return std::max(0, dataSource_->pickerViewNumberOfRowsInComponent(*this, component));
}

int PickerView::selectedRowInComponent(int component) const {
    if (component < 0 || component >= static_cast<int>(selected_.size())) return -1;
    return selected_[static_cast<size_t>(component)];
}

void PickerView::selectRow(int row, int component, bool) {
    if (component < 0 || row < 0 || row >= numberOfRowsInComponent(component)) return;
    // New slots start at -1, so a first choice in component 2 leaves 0 and 1 without a selection.
    if (static_cast<int>(selected_.size()) <= component) selected_.resize(static_cast<size_t>(component) + 1, -1);
    selected_[static_cast<size_t>(component)] = row;
    setNeedsDisplay();
}

void PickerView::reloadAllComponents() {
    for (int c = 0; c < numberOfComponents(); ++c) reloadComponent(c);
}

void PickerView::reloadComponent(int component) {
    if (component < 0) return;
    if (static_cast<int>(reloads_.size()) <= component) reloads_.resize(static_cast<size_t>(component) + 1, 0);
    ++reloads_[static_cast<size_t>(component)];
    // The data may have shrunk: with row 4 selected and 3 rows left the selection becomes 2, with
    // none left -1. A component without a slot reads as -1, below any count, so this never writes
    // past the end of selected_.
    if (selectedRowInComponent(component) >= numberOfRowsInComponent(component))
        selected_[static_cast<size_t>(component)] = numberOfRowsInComponent(component) - 1;
    setNeedsDisplay();
}

int PickerView::reloadCount(int component) const {
    if (component < 0 || component >= static_cast<int>(reloads_.size())) return 0;
    return reloads_[static_cast<size_t>(component)];
}

std::string PickerView::titleForRow(int row, int component) {
    if (!delegate_) return "";
    if (auto t = delegate_->pickerViewTitleForRow(*this, row, component)) return *t;
    auto v = delegate_->pickerViewViewForRow(*this, row, component, nullptr);
    if (!v) return "";
    if (auto* label = dynamic_cast<Label*>(v.get())) return label->text();
    // A row view holding labels reads as their texts, in reading order.
    std::vector<std::pair<Point, std::string>> texts;
    // Origins add up on the way down, so labels from different subviews are compared in the row
    // view's coordinates. A hidden view is skipped with all it holds.
    std::function<void(View&, Point)> gather = [&](View& in, Point origin) {
        for (auto& sub : in.subviews()) {
            if (sub->isHidden()) continue;
            Point o{origin.x + sub->frame().x(), origin.y + sub->frame().y()};
            if (auto* l = dynamic_cast<Label*>(sub.get())) {
                if (!l->text().empty()) texts.push_back({o, l->text()});
            } else {
                gather(*sub, o);
            }
        }
    };
    gather(*v, {});
    // Top to bottom, then left to right; x counts only when y is exactly equal. Labels at the same
    // point keep the order they were found in.
    std::stable_sort(texts.begin(), texts.end(), [](auto& a, auto& b) {
        return a.first.y != b.first.y ? a.first.y < b.first.y : a.first.x < b.first.x;
    });
    std::string out;
    for (auto& [at, t] : texts) out += (out.empty() ? "" : " ") + t;
    return out;
}

bool PickerView::spinTo(int row, int component) {
    if (component < 0 || row < 0 || row >= numberOfRowsInComponent(component)) return false;
    selectRow(row, component, true);
    if (delegate_) delegate_->pickerViewDidSelectRow(*this, row, component);
    return true;
}

void DatePicker::setDate(double secondsSince1970, bool) {
    date_ = secondsSince1970;
    setNeedsDisplay();
}

void DatePicker::spinTo(double s) {
    if (!isEnabled()) return;
    if (min_ && s < *min_) s = *min_;
    if (max_ && s > *max_) s = *max_;
    double step = 60.0 * minuteInterval_;
    // Rounds down to a multiple counted from zero: an interval of 15 gives a step of 900 seconds,
    // so 1000 becomes 900. With an interval of 1 the seconds are kept.
    if (mode_ != DatePickerMode::Date && minuteInterval_ > 1) s = std::floor(s / step) * step;
    // A timer runs from no time to a minute short of a day.
    if (mode_ == DatePickerMode::CountDownTimer) countDown_ = std::clamp(s, 0.0, 86400.0 - 60);
    else date_ = s;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventValueChanged);
}

std::string DatePicker::displayText() const {
    return textOf(mode_ == DatePickerMode::CountDownTimer ? countDown_ : date_);
}

std::string DatePicker::textOf(double seconds) const {
    if (mode_ == DatePickerMode::CountDownTimer) {
        // Spare seconds are cut off: 5430 gives m = 90, shown as "1 hours 30 min".
        long m = static_cast<long>(seconds / 60);
        return std::to_string(m / 60) + " hours " + std::to_string(m % 60) + " min";
    }
    icu::Locale loc(locale_.empty() ? Device::localeIdentifier().c_str() : locale_.c_str());
    std::unique_ptr<icu::DateFormat> f;
    switch (mode_) {
        case DatePickerMode::Time: f.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, loc)); break;
        case DatePickerMode::Date: f.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, loc)); break;
        default:
            f.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, loc));
    }
    if (!f) return "";
    std::string zone = timeZone_.empty() ? Device::timeZoneIdentifier() : timeZone_;
    // The formatter takes ownership of the zone, so it is not deleted here.
    f->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
    icu::UnicodeString out;
    // ICU dates are in milliseconds, the picker's in seconds.
    f->format(seconds * 1000.0, out);
    std::string s;
    out.toUTF8String(s);
    return s;
}

}  // namespace platform
