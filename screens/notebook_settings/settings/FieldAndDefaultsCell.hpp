#pragma once
// The row cell of the "Fields & Defaults" page (interface file
// "FieldsAndDefaultsCell"): a movable cell with a blender over the title
// area that follows the cell's height (5 points shorter at the positions
// whose background carries the bottom shadow). The disclosure shows only
// for a used field other than the timer; an unused field has no divider.

#include <memory>

#include "ui/MultiplyModeBlender.hpp"
#include "ui/PZTableViewDeletableCell.hpp"

class FieldAndDefaultsCell : public PZTableViewMovableCell {
public:
    explicit FieldAndDefaultsCell(std::string reuseIdentifier = "FieldsAndDefaultsCell")
        : PZTableViewMovableCell(std::move(reuseIdentifier)) {}

    // Registers the interface file (harmless to repeat).
    static void registerInterfaceFile();

    // Not retained (the cell's view tree holds it).
    std::shared_ptr<MultiplyModeBlender> blender() const { return blender_.lock(); }
    void setBlender(const std::shared_ptr<MultiplyModeBlender>& b) { blender_ = b; }

    void layoutSubviews() override;

private:
    std::weak_ptr<MultiplyModeBlender> blender_;
};
