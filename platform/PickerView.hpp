#pragma once
// Wheels: a picker view of components and rows from a data source, and the
// date picker. Turning a wheel (spinTo, as the user or the driver does) tells
// the delegate or sends value-changed; selecting in code tells nobody.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Control.hpp"

namespace platform {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponentsInPickerView(PickerView& picker) = 0;
    virtual int pickerViewNumberOfRowsInComponent(PickerView& picker, int component) = 0;
};

// Optional operations: no value (or null) means "not implemented".
class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::optional<std::string> pickerViewTitleForRow(PickerView& picker, int row, int component) {
        return std::nullopt;
    }
    virtual std::shared_ptr<View> pickerViewViewForRow(PickerView& picker, int row, int component,
                                                       std::shared_ptr<View> reusing) {
        return nullptr;
    }
    virtual std::optional<double> pickerViewWidthForComponent(PickerView& picker, int component) { return std::nullopt; }
    virtual std::optional<double> pickerViewRowHeightForComponent(PickerView& picker, int component) {
        return std::nullopt;
    }
    virtual void pickerViewDidSelectRow(PickerView& picker, int row, int component) {}
};

class PickerView : public View {
public:
    PickerView() : View(Rect(0, 0, 320, 216)) {}
    explicit PickerView(const Rect& frame) : View(frame) {}
    std::string kindName() const override { return "PickerView"; }

    PickerViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(PickerViewDataSource* d) { dataSource_ = d; }
    PickerViewDelegate* delegate() const { return delegate_; }
    void setDelegate(PickerViewDelegate* d) { delegate_ = d; }
    bool showsSelectionIndicator() const { return showsIndicator_; }
    void setShowsSelectionIndicator(bool s) { showsIndicator_ = s; }

    int numberOfComponents();
    int numberOfRowsInComponent(int component);
    // -1 for a component without a selection.
    int selectedRowInComponent(int component) const;
    // In code: no delegate call; a row out of range is ignored.
    void selectRow(int row, int component, bool animated);
    void reloadAllComponents();
    void reloadComponent(int component);
    // The title shown for a row: the delegate's title, else the text of a label it made, else "".
    std::string titleForRow(int row, int component);
    // The unit word a wheel shows beside its selected row ("hours", "min"); none by default.
    virtual std::string unitTextForComponent(int component) { return ""; }
    // The user turns a wheel to a row: it is selected and the delegate is told.
    bool spinTo(int row, int component);
    int reloadCount(int component) const;

private:
    PickerViewDataSource* dataSource_ = nullptr;
    PickerViewDelegate* delegate_ = nullptr;
    bool showsIndicator_ = false;
    std::vector<int> selected_;
    std::vector<int> reloads_;
};

enum class DatePickerMode { Time, Date, DateAndTime, CountDownTimer };

class DatePicker : public Control {
public:
    DatePicker() : Control(Rect(0, 0, 320, 216)) {}
    std::string kindName() const override { return "DatePicker"; }

    DatePickerMode datePickerMode() const { return mode_; }
    void setDatePickerMode(DatePickerMode m) { mode_ = m; }
    // Seconds since 1970.
    double date() const { return date_; }
    void setDate(double secondsSince1970, bool animated = false);
    std::optional<double> minimumDate() const { return min_; }
    void setMinimumDate(std::optional<double> d) { min_ = d; }
    std::optional<double> maximumDate() const { return max_; }
    void setMaximumDate(std::optional<double> d) { max_ = d; }
    int minuteInterval() const { return minuteInterval_; }
    void setMinuteInterval(int m) { minuteInterval_ = m > 0 && 60 % m == 0 ? m : 1; }
    double countDownDuration() const { return countDown_; }
    void setCountDownDuration(double s) { countDown_ = s; }
    // "" means the device's.
    const std::string& localeIdentifier() const { return locale_; }
    void setLocaleIdentifier(std::string l) { locale_ = std::move(l); }
    const std::string& timeZoneIdentifier() const { return timeZone_; }
    void setTimeZoneIdentifier(std::string z) { timeZone_ = std::move(z); }

    // The user turns the wheels: the date is kept within the limits, rounded
    // to the minute interval, and value-changed is sent.
    void spinTo(double secondsSince1970);
    // The wheels as text in the picker's locale and time zone.
    std::string displayText() const;
    // A moment as these wheels would show it (a timer's: its hours and minutes).
    std::string textOf(double secondsSince1970) const;

private:
    DatePickerMode mode_ = DatePickerMode::DateAndTime;
    double date_ = 0;
    std::optional<double> min_, max_;
    int minuteInterval_ = 1;
    double countDown_ = 0;
    std::string locale_, timeZone_;
};

}  // namespace platform
