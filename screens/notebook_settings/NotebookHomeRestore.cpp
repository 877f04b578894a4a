/*
 * Reopens the screen saved above a notebook home screen: it looks at the next item without taking
 * it, removes it only if it is a notebook item, then hands the one after it to the matching show
 * method.
 */
#include "screens/notebook_settings/NotebookHomeRestore.hpp"

#include "navigation/AppState.hpp"
#include "shell/PZPrefs.hpp"

void NotebookHomeRestore::restoreState() {
    AppState& state = AppState::sharedAppState();
    auto own = state.lookAtNextRestoreState();
    if (!own || !PZPrefs::startPageIsWhereIWas() || own->type() != StateItem::Notebook) return;
    state.popNextRestoreState();
    auto next = state.popNextRestoreState();
    if (!next) return;   // the saved stack is used up: restoring has ended
    switch (next->type()) {
        case StateItem::Notebook: showPageDetailForPageID(next->rowid()); break;
        case StateItem::GroupList:
            // An item without a page name compares unequal and opens as a folder.
            if (next->pageName() == "NotebookRecentList")
                showRecentListForGroupID(next->rowid());
            else
                showPageForGroupID(next->rowid());
            break;
        case StateItem::Page: showSavedPageNamed(next->pageName().value_or("")); break;
        default: break;
    }
    state.finishedRestoringView();
}
