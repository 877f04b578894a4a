/*
 * Gives the shared quick-add sheet the interface file and edit type for pages.
 */
#include "screens/editing/QuickAddNotebookPage.hpp"

#include "ui/PZStyle.hpp"

QuickAddNotebookPage::QuickAddNotebookPage(QuickAddDelegate* delegate)
    : QuickAddController(PZStyle::pzStyle().quickAddNotebookPageNIBName(), delegate, kEditTypeNotebookPage) {}
