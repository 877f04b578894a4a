/*
 * Builds a title strip for task lists and hands it out through the platform's interface-file
 * registry, so a header is obtained by name. The builder is registered on the first request that
 * finds no interface file of that name.
 */
#include "ui/TaskListHeaderS1.hpp"

#include "platform/ViewController.hpp"
#include "ui/PZStyle.hpp"

TaskListHeaderS1::TaskListHeaderS1()
    : platform::View(platform::Rect(0, 0, 320, 28)),
      title_(std::make_shared<platform::Label>(platform::Rect(10, 4, 300, 20))) {
    const PZStyle& style = PZStyle::pzStyle();
    setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    setBackgroundColor(style.cellBackgroundColor());
    title_->setFont(style.tableHeaderFont());
    title_->setTextColor(style.tableHeaderTextColor());
    title_->setBackgroundColor(std::nullopt);
    // The label starts with 10 points free on each side (10 + 300 + 10 = 320) and widens along
    // with the header.
    title_->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    addSubview(title_);
}

void TaskListHeaderS1::registerInterfaceFile() {
    platform::InterfaceFile::registerBuilder(
        kInterfaceFile, [](platform::Object*) -> std::vector<std::shared_ptr<platform::Object>> {
            return {std::make_shared<TaskListHeaderS1>()};
        });
}

std::shared_ptr<TaskListHeaderS1> TaskListHeaderS1::taskListHeader() {
    if (!platform::InterfaceFile::exists(kInterfaceFile)) registerInterfaceFile();
    return platform::InterfaceFile::loadFirst<TaskListHeaderS1>(kInterfaceFile, nullptr);
}

std::shared_ptr<TaskListHeaderS1> TaskListHeaderS1::taskListHeaderWithTitle(const std::string& title) {
    auto header = taskListHeader();
    // Loading may give no header; null then goes on to the caller.
    if (header) header->title()->setText(title);
    return header;
}
