#include "screens/editing/QuickAddTask.hpp"

#include "shell/PZLocalization.hpp"

QuickAddTask::QuickAddTask() { setTitle(PZLocalization::localizedString("Add Task")); }
