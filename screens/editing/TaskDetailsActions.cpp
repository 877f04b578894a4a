// The task details screen's actions: the "Actions" sheet and what each of
// its buttons does to the task.

#include "screens/editing/TaskDetailsViewControllerS1.hpp"

void TaskDetailsViewControllerS1::actionButtonPressed() {}

void TaskDetailsViewControllerS1::installActionButton() {}
