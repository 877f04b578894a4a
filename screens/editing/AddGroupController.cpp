#include "screens/editing/AddGroupController.hpp"

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Device.hpp"
#include "shell/PZLocalization.hpp"
#include "store/Group.hpp"
#include "store/ModelUtilities.hpp"

namespace {

// "Add Folder" / "Edit Folder" and so on; "" for a type that names no group.
std::string titleFor(std::int32_t type, bool editing) {
    const char* noun = type == 1 ? "Folder" : type == 2 ? "Context" : type == 3 ? "Goal" : type == 15 ? "Location" : "";
    if (!*noun) return "";
    return PZLocalization::localizedString(std::string(editing ? "Edit " : "Add ") + noun);
}

}  // namespace

AddGroupController::AddGroupController(std::int32_t groupType)
    : groupType_(groupType), groupsClass_(ModelUtilities::classForFieldType(groupType)) {
    if (platform::Device::isPad()) setModalPresentationStyle(platform::ModalPresentationStyle::PageSheet);
}

std::shared_ptr<AddGroupController> AddGroupController::addGroupControllerForType(std::int32_t groupType) {
    return std::make_shared<AddGroupController>(groupType);
}

void AddGroupController::viewDidLoad() {
    PZNavigationBarTitleCustomViewController::viewDidLoad();
    setTitle(titleFor(groupType_, groupItem_ != nullptr));
    auto weak = weak_from_this();
    cancelButton_ = std::make_shared<platform::BarButtonItem>(
        platform::BarButtonSystemItem::Cancel, [weak](platform::BarButtonItem&) {
            if (auto screen = std::dynamic_pointer_cast<AddGroupController>(weak.lock())) screen->cancelAction();
        });
    navigationItem().setLeftBarButtonItem(cancelButton_);
}

void AddGroupController::cancelAction() {
    // The delegate may let go of this screen while it is told.
    auto self = shared_from_this();
    if (auto delegate = delegate_; delegate && delegate->respondsToAddGroupViewControllerDidFinish())
        delegate->addGroupViewControllerDidFinishWithNewGroupItem(*this, nullptr);
    PZPlinkoraSingleton::sharedPZPlinkora().setCurrentEditingText(std::nullopt);
}
