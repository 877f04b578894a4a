/*
 * Assembles the row cell of the fields page in code and, at each layout, fits it to its position
 * in the group and to whether its field is used. The registered builder hands the finished cell to
 * its owner; layoutSubviews then corrects what the base class laid out.
 */
#include "screens/notebook_settings/settings/FieldAndDefaultsCell.hpp"

#include "platform/ViewController.hpp"
#include "ui/PZInterfaceFiles.hpp"
#include "ui/PZMovableCellParts.hpp"
#include "ui/PZTableDataRow.hpp"

namespace {
constexpr std::int32_t kTimerFieldGroupID = 16;
constexpr double kBlenderWidth = 140;
}  // namespace

void FieldAndDefaultsCell::registerInterfaceFile() {
    platform::InterfaceFile::registerBuilder("FieldsAndDefaultsCell", [](platform::Object* owner) {
        auto cell = std::make_shared<FieldAndDefaultsCell>();
        PZMovableCellParts::addTo(*cell);
        auto blender = std::make_shared<MultiplyModeBlender>(platform::Rect(0, 0, kBlenderWidth, 44));
        blender->awakeFromNib();
        blender->setUserInteractionEnabled(false);
        // The view tree has to hold the blender, as setBlender keeps only a weak reference.
        cell->insertSubview(blender, 0);
        cell->setBlender(blender);
        if (auto* outletOwner = dynamic_cast<PZCellOutletOwner*>(owner)) outletOwner->setTableViewCell(cell);
        return std::vector<std::shared_ptr<platform::Object>>{cell};
    });
}

void FieldAndDefaultsCell::layoutSubviews() {
    PZTableViewMovableCell::layoutSubviews();
    if (auto b = blender()) {
        platform::Rect frame = b->frame();
        const int p = position();
        // At positions 3 to 6 a cell 44 high gets a blender of 39, elsewhere one of 44.
        frame.size.height = bounds().height() - (p >= 3 && p <= 6 ? 5 : 0);
        b->setFrame(frame);
    }
    const PZItemDescriptor* descriptor = dataRow() && dataRow()->itemDescriptor() ? &*dataRow()->itemDescriptor() : nullptr;
    const bool used = descriptor && descriptor->on();
    // The icon is only hidden here, never shown: a used field other than the timer keeps what the
    // base layout decided.
    if (disclosureIcon() && !(used && descriptor->groupID() != kTimerFieldGroupID)) disclosureIcon()->setHidden(true);
    if (dividerLine()) dividerLine()->setHidden(!used);
}
