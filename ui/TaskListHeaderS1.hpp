#pragma once
// A titled header for a list of tasks: one title label on the theme's cell
// colour, made from its interface file "TaskListHeaderS1". Main thread.

#include <memory>
#include <string>

#include "platform/Label.hpp"
#include "platform/View.hpp"

class TaskListHeaderS1 : public platform::View {
public:
    static constexpr const char* kInterfaceFile = "TaskListHeaderS1";

    TaskListHeaderS1();
    std::string kindName() const override { return "TaskListHeaderS1"; }

    // A header from the interface file (an untitled one).
    static std::shared_ptr<TaskListHeaderS1> taskListHeader();
    // The same with its title label showing `title`.
    static std::shared_ptr<TaskListHeaderS1> taskListHeaderWithTitle(const std::string& title);
    // The builder of the interface file.
    static void registerInterfaceFile();

    const std::shared_ptr<platform::Label>& title() const { return title_; }

private:
    std::shared_ptr<platform::Label> title_;
};
