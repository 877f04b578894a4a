#pragma once
// A segmented control made of ordinary buttons (from an interface file or
// handed over in code), each button's tag its segment index. A touch on a
// segment other than the selected one selects it and sends value-changed;
// selecting in code sends nothing. Operations with a segment index out of
// range do nothing. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Control.hpp"

class PZSegmentButton : public platform::Control {
public:
    PZSegmentButton() = default;
    explicit PZSegmentButton(const platform::Rect& frame) : platform::Control(frame) {}
    ~PZSegmentButton() override;
    std::string kindName() const override { return "SegmentButton"; }

    // The buttons, in segment order: each gets its index as tag, becomes a
    // subview and sends buttonAction when touched up inside.
    const std::vector<std::shared_ptr<platform::Button>>& segmentButtons() const { return segmentButtons_; }
    void setSegmentButtons(std::vector<std::shared_ptr<platform::Button>> buttons);
    // New buttons, one per title, as tall as the control (none for no titles).
    void setSegmentTitles(const std::vector<std::string>& titles);
    int numberOfSegments() const { return static_cast<int>(segmentButtons_.size()); }

    std::int32_t selectedSegmentIndex() const { return segmentSelected_; }
    // Selects a different segment in range; no value-changed is sent.
    void setSelectedSegmentIndex(std::int32_t index);

    // Titles are the buttons' normal-state titles.
    void setTitle(const std::string& title, std::int32_t index);
    std::optional<std::string> titleForSegmentAtIndex(std::int32_t index) const;
    void setEnabled(bool enabled, std::int32_t index);
    bool isEnabledForSegmentAtIndex(std::int32_t index) const;
    double widthForSegmentAtIndex(std::int32_t index) const;
    // The button takes the width; the button after it (if any) moves and
    // shrinks by the difference, so the two keep their total width.
    void setWidth(double width, std::int32_t index);
    // Removes the button (the tags of those after it follow their new
    // indices) and gives the remaining ones their images again.
    void removeSegmentAtIndex(std::int32_t index, bool animated);

    // The buttons and the selected one, for the terminal.
    std::vector<platform::View*> segmentViews() const override;
    int selectedSegmentView() const override { return segmentSelected_; }

    // The control, then every button; enabling marks the selected button selected again.
    void setEnabled(bool enabled) override;

    // Lays the buttons out side by side across the control's width: equal
    // shares, or each its title's width plus an equal share of the rest.
    void udpateButtonSizesWithEqualWidths(bool equalWidths);

    void layoutSubviews() override;
    // Each button gets the theme's segment images for its place: first, middle or last.
    void updateButtonImages();
    // The action of every segment button.
    void buttonAction(platform::Button& sender);
    // Every enabled button is selected exactly when it is the selected segment.
    void updateButtonStates();

private:
    platform::Button* buttonAt(std::int32_t index) const;

    std::vector<std::shared_ptr<platform::Button>> segmentButtons_;
    std::int32_t segmentSelected_ = 0;
};
