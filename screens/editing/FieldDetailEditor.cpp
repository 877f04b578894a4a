#include "screens/editing/FieldDetailEditor.hpp"

#include "app/PZPlinkoraSingleton.hpp"
#include "app/AppState.hpp"
#include "lists/FieldNames.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "platform/TableViewCell.hpp"
#include "store/Task.hpp"

FieldDetailEditor::FieldDetailEditor(std::int32_t field, std::shared_ptr<Task> task)
    : fieldType_(field), task_(std::move(task)) {
    setTitle(FieldNames::sharedFieldNames().singularNameForFieldType(field));
}

std::shared_ptr<FieldDetailEditor> FieldDetailEditor::taskFieldDetailEditorForField(
    std::int32_t field, std::shared_ptr<Task> task, platform::NavigationController* navigation,
    platform::TableViewCell* cell) {
    if (!task) return nullptr;
    auto editor = std::make_shared<FieldDetailEditor>(field, std::move(task));
    if (platform::Device::isPad()) {
        auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
        auto content = std::make_shared<platform::NavigationController>(editor);
        if (coordinator.popoverWithContentViewController(content, nullptr)) {
            platform::View* from = cell;
            coordinator.presentPopoverFromRect(from ? from->bounds() : platform::Rect(), from, 15, true);
        }
    } else if (navigation) {
        navigation->pushViewController(editor, AppState::sharedAppState().shouldAnimateControllerPushes());
    }
    return editor;
}
