#include "screens/editing/PZTextFieldEditor.hpp"

#include "app/MasterViewController.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "shell/PZLocalization.hpp"
#include "store/Task.hpp"

PZTextFieldEditor::PZTextFieldEditor(std::shared_ptr<Task> task, std::int32_t field)
    : task_(std::move(task)), field_(field) {
    setTitle(PZLocalization::localizedString("Title"));
}

std::shared_ptr<PZTextFieldEditor> PZTextFieldEditor::presentTextFieldEditorForTask(std::shared_ptr<Task> task,
                                                                                   std::int32_t field) {
    if (!task) return nullptr;
    auto editor = std::make_shared<PZTextFieldEditor>(std::move(task), field);
    auto stack = std::make_shared<platform::NavigationController>(editor);
    std::weak_ptr<PZTextFieldEditor> weak = editor;
    editor->navigationItem().setLeftBarButtonItem(std::make_shared<platform::BarButtonItem>(
        platform::BarButtonSystemItem::Done, [weak](platform::BarButtonItem&) {
            if (auto e = weak.lock()) e->doneAction();
        }));
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    std::shared_ptr<platform::ViewController> presenter;
    if (platform::Device::isPad()) {
        stack->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
        presenter = coordinator.masterTaskViewController();
    } else {
        presenter = coordinator.taskNavigationController();
    }
    if (presenter) presenter->presentModalViewController(stack, true);
    return editor;
}

void PZTextFieldEditor::doneAction() {
    platform::ViewController* shown = navigationController() ? static_cast<platform::ViewController*>(navigationController()) : this;
    if (auto* presenter = shown->presentingViewController()) presenter->dismissModalViewControllerAnimated(true);
}
