#pragma once
// The timer's wheels: an hours wheel (0 to 47) and an endless minutes wheel
// (6000 rows, row r meaning minute r mod 60, resting around row 3000), with
// the unit words "hours"/"hour" and "mins"/"min" beside them. The shortest
// duration is one minute: 0 hours 0 minutes becomes 1 minute, and the zero
// minute row is grey while the hours are 0. Main thread only.
//
// PZCustomPicker is the wheel view (it keeps the unit words and moves the
// minutes wheel back to the middle when set low); PZCustomPickerView the
// plain view holding it; PZCountDownPicker the wheels' source and delegate.

#include <memory>
#include <string>

#include "platform/ImageView.hpp"
#include "platform/Label.hpp"
#include "platform/PickerView.hpp"

class PZCountDownPicker;

class PZCountDownPickerDelegate {
public:
    virtual ~PZCountDownPickerDelegate() = default;
    // The user turned a wheel; the duration in seconds.
    virtual void pzCountDownPickerDidChangeValue(PZCountDownPicker& picker, double duration) = 0;
};

class PZCustomPicker : public platform::PickerView {
public:
    explicit PZCustomPicker(const platform::Rect& frame);

    int minutesValue() const { return minutesValue_; }
    int hoursValue() const { return hoursValue_; }
    int oldMinutes() const { return oldMinutes_; }
    int oldHours() const { return oldHours_; }
    const std::shared_ptr<platform::Label>& hoursComponentLabel() const { return hoursComponentLabel_; }
    const std::shared_ptr<platform::Label>& minutesComponentLabel() const { return minutesComponentLabel_; }
    const std::shared_ptr<platform::ImageView>& selectionZeroIndicator() const { return selectionZeroIndicator_; }
    const std::shared_ptr<platform::ImageView>& selectionOneIndicator() const { return selectionOneIndicator_; }
    bool hoursPlural() const { return hoursPlural_; }
    bool minutesPlural() const { return minutesPlural_; }
    std::string hoursLabelText() const { return hoursComponentLabel_->text(); }
    std::string minutesLabelText() const { return minutesComponentLabel_->text(); }

    // Component 0 hours, 1 minutes: cross-fades the unit word to its plural
    // or singular form; nothing when the word is already so.
    void setLabel(int component, bool plural);
    // Selecting in code (the platform's selection hides behind it): keeps
    // the minutes at 1 or more while the hours are 0, moves a low minutes row
    // set without animation to the middle, and updates the unit words.
    void selectRow(int row, int component, bool animated);
    // The unit word shown beside a wheel.
    std::string unitTextForComponent(int component) override;
    void layoutSubviews() override;

private:
    int minutesValue_ = 1;
    int hoursValue_ = 0;
    int oldMinutes_ = 1;
    int oldHours_ = 0;
    std::shared_ptr<platform::ImageView> selectionZeroIndicator_, selectionOneIndicator_;
    std::shared_ptr<platform::Label> hoursComponentLabel_, minutesComponentLabel_;
    bool minutesPlural_ = true;
    bool hoursPlural_ = true;
};

class PZCustomPickerView : public platform::View {
public:
    explicit PZCustomPickerView(const platform::Rect& frame);
    const std::shared_ptr<PZCustomPicker>& picker() const { return picker_; }
    const std::shared_ptr<platform::DatePicker>& datePicker() const { return datePicker_; }
    // The frames and edges are hidden once the wheels are laid out.
    void layoutSubviews() override;

protected:
    std::shared_ptr<PZCustomPicker> picker_;
    std::shared_ptr<platform::DatePicker> datePicker_;
    std::shared_ptr<platform::ImageView> leftEdge_, leftFrame_, rightFrame_, rightEdge_;
};

class PZCountDownPicker : public PZCustomPickerView,
                          public platform::PickerViewDataSource,
                          public platform::PickerViewDelegate {
public:
    static constexpr int kHourRows = 48;
    static constexpr int kMinuteRows = 6000;
    static constexpr int kMinuteMiddle = 3000;

    explicit PZCountDownPicker(const platform::Rect& frame = platform::Rect(0, 0, 320, 216));
    ~PZCountDownPicker() override;

    int minutesValue() const { return minutesValue_; }
    void setMinutesValue(int v);
    int hoursValue() const { return hoursValue_; }
    void setHoursValue(int v);
    int oldMinutes() const { return oldMinutes_; }
    int oldHours() const { return oldHours_; }
    // Not retained: the screen that owns the picker.
    PZCountDownPickerDelegate* eventDelegate() const { return eventDelegate_; }
    void setEventDelegate(PZCountDownPickerDelegate* d) { eventDelegate_ = d; }
    const std::string& labelText() const { return labelText_; }
    void setLabelText(std::string t) { labelText_ = std::move(t); }

    // Seconds: hours × 3600 + minutes × 60.
    double countDownDuration() const { return hoursValue_ * 3600.0 + minutesValue_ * 60.0; }
    void setCountDownDuration(double seconds, bool animated = false);
    void updateLabels();
    void updateWheelsAnimated(bool animated);
    // The minutes row to select: in the middle while the wheel stands low,
    // else within the 60-row turn it stands in.
    int minutesRowValue() const;
    static std::shared_ptr<platform::Label> labelWithFrame(const platform::Rect& frame);

    int numberOfComponentsInPickerView(platform::PickerView& picker) override { return 2; }
    int pickerViewNumberOfRowsInComponent(platform::PickerView& picker, int component) override;
    std::shared_ptr<platform::View> pickerViewViewForRow(platform::PickerView& picker, int row, int component,
                                                         std::shared_ptr<platform::View> reusing) override;
    std::optional<double> pickerViewWidthForComponent(platform::PickerView&, int) override { return 126.0; }
    std::optional<double> pickerViewRowHeightForComponent(platform::PickerView&, int) override { return 45.0; }
    void pickerViewDidSelectRow(platform::PickerView& picker, int row, int component) override;
    // A minutes wheel standing at row 0 is moved to the middle.
    void drawRect(const platform::Rect& rect) override;

private:
    bool hoursDirty() const { return oldHours_ != hoursValue_; }
    bool minutesDirty() const { return oldMinutes_ != minutesValue_; }

    int minutesValue_ = 1;
    int hoursValue_ = 0;
    int oldMinutes_ = 1;
    int oldHours_ = 0;
    PZCountDownPickerDelegate* eventDelegate_ = nullptr;
    std::string labelText_;
};
