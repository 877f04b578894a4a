#include "screens/editing/DistanceSortCell.hpp"

#include "platform/ViewController.hpp"
#include "ui/PZInterfaceFiles.hpp"

void DistanceSortCell::registerInterfaceFile() {
    platform::InterfaceFile::registerBuilder(kInterfaceFile, [](platform::Object* owner) {
        auto cell = std::make_shared<DistanceSortCell>();
        if (auto* outletOwner = dynamic_cast<PZCellOutletOwner*>(owner)) outletOwner->setTableViewCell(cell);
        return std::vector<std::shared_ptr<platform::Object>>{cell};
    });
}
