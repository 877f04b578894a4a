#pragma once
// The quick-add sheet for notebook pages (see QuickAddController).

#include <memory>

#include "screens/editing/QuickAddController.hpp"

class QuickAddNotebookPage : public QuickAddController {
public:
    explicit QuickAddNotebookPage(QuickAddDelegate* delegate = nullptr);
    // From the interface file PZStyle quickAddNotebookPageNIBName, with the delegate set.
    static std::shared_ptr<QuickAddNotebookPage> quickAddNotebookPageControllerWithDelegate(QuickAddDelegate* delegate) {
        return std::make_shared<QuickAddNotebookPage>(delegate);
    }
};
