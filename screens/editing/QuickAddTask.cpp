#include "screens/editing/QuickAddTask.hpp"

#include "app/PZLocalization.hpp"

QuickAddTask::QuickAddTask() { setTitle(PZLocalization::localizedString("Add Task")); }
