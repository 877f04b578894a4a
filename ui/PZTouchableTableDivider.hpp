#pragma once
// The header of one section of a sectioned task or notebook list: the
// section's row count in its count label and a disclosure state. The list
// screens make one per titled section and hand it to the section's group in
// the list tree, which keeps its count and section index up to date.

#include <cstdint>
#include <string>

class PZTouchableTableDivider {
public:
    // Stores the count and, when it changed, shows it in the count label.
    void setCount(std::int32_t count);
    std::int32_t count() const { return count_; }
    const std::string& countLabelText() const { return countLabelText_; }

    // The section index the header reports when tapped.
    void setSection(std::int32_t section) { section_ = section; }
    std::int32_t section() const { return section_; }

    // Expanded or collapsed; the disclosure indicator follows.
    void setExpanded(bool expanded, bool animated);
    bool expanded() const { return expanded_; }

    // A redraw request.
    void setNeedsDisplay() { needsDisplay_ = true; }
    bool needsDisplay() const { return needsDisplay_; }
    void clearNeedsDisplay() { needsDisplay_ = false; }

private:
    std::int32_t count_ = 0;
    std::string countLabelText_;
    std::int32_t section_ = 0;
    bool expanded_ = false;
    bool needsDisplay_ = false;
};
