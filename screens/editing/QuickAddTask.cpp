/*
 * Gives the shared quick-add sheet its interface file for tasks.
 */
#include "screens/editing/QuickAddTask.hpp"

#include "ui/PZStyle.hpp"

QuickAddTask::QuickAddTask(QuickAddDelegate* delegate)
    : QuickAddController(PZStyle::pzStyle().quickAddTaskNIBName(), delegate, kEditTypeTask) {}
