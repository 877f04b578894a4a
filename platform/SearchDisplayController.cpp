/*
 * Sits between a search bar and the bar's earlier delegate, so it can drive a search from the same
 * events it passes on. The start of editing begins the search, typed text brings up the results
 * table, and empty text takes the table away while the search stays active. Cancel or
 * setActive(false) ends it. Two flags make repeated calls do nothing: active_ for the search and
 * shown_ for the table.
 */
#include "platform/SearchDisplayController.hpp"

#include "platform/ViewController.hpp"

namespace platform {

SearchDisplayController::SearchDisplayController(std::shared_ptr<SearchBar> searchBar, ViewController* contents)
    : searchBar_(std::move(searchBar)), contents_(contents), results_(std::make_shared<TableView>()) {
    results_->setHidden(true);
    if (searchBar_) {
        // The earlier delegate has to be read before this object takes its place, or events would
        // have nowhere to go on to.
        barDelegate_ = searchBar_->delegate();
        searchBar_->setDelegate(this);
    }
}

SearchDisplayController::~SearchDisplayController() {
    // The bar is handed back only if this object is still its delegate; a later replacement is
    // left alone.
    if (searchBar_ && searchBar_->delegate() == this) searchBar_->setDelegate(barDelegate_);
    // The table is shared and may outlive this object, so its source and delegate are cleared
    // first.
    results_->setDataSource(nullptr);
    results_->setDelegate(nullptr);
    results_->removeFromSuperview();
}

void SearchDisplayController::setActive(bool active, bool) {
    if (active == active_) return;
    if (active) {
        if (delegate_) delegate_->searchDisplayControllerWillBeginSearch(*this);
        // Set between the two calls, so isActive() is false in WillBegin and true in DidBegin.
        active_ = true;
        if (delegate_) delegate_->searchDisplayControllerDidBeginSearch(*this);
        return;
    }
    if (delegate_) delegate_->searchDisplayControllerWillEndSearch(*this);
    showResults(false);
    active_ = false;
    if (searchBar_) {
        searchBar_->resignFirstResponder();
        searchBar_->setShowsCancelButton(false);
    }
    if (delegate_) delegate_->searchDisplayControllerDidEndSearch(*this);
}

void SearchDisplayController::showResults(bool show) {
    if (show == shown_) return;
    shown_ = show;
    if (show) {
        if (contents_ && contents_->isViewLoaded()) {
            auto over = contents_->view();
            results_->setFrame(over->bounds());
            over->addSubview(results_);
        }
        results_->setHidden(false);
        results_->reloadData();
        if (delegate_) delegate_->searchDisplayControllerDidShowSearchResultsTableView(*this, *results_);
    } else {
        results_->setHidden(true);
        results_->removeFromSuperview();
        if (delegate_) delegate_->searchDisplayControllerDidHideSearchResultsTableView(*this, *results_);
    }
}

bool SearchDisplayController::searchBarShouldBeginEditing(SearchBar& bar) {
    return barDelegate_ ? barDelegate_->searchBarShouldBeginEditing(bar) : true;
}

void SearchDisplayController::searchBarTextDidBeginEditing(SearchBar& bar) {
    setActive(true);
    if (barDelegate_) barDelegate_->searchBarTextDidBeginEditing(bar);
}

bool SearchDisplayController::searchBarShouldEndEditing(SearchBar& bar) {
    return barDelegate_ ? barDelegate_->searchBarShouldEndEditing(bar) : true;
}

void SearchDisplayController::searchBarTextDidEndEditing(SearchBar& bar) {
    if (barDelegate_) barDelegate_->searchBarTextDidEndEditing(bar);
}

void SearchDisplayController::searchBarTextDidChange(SearchBar& bar, const std::string& text) {
    if (barDelegate_) barDelegate_->searchBarTextDidChange(bar, text);
    // Read after the event is passed on, since the bar's delegate may have ended the search in
    // that call.
    if (!active_) return;
    if (text.empty()) {
        showResults(false);
        return;
    }
    // showResults reloads a table that is just appearing, so the delegate is asked only when it
    // was already up: typing "a" and then "ab" asks once, for "ab".
    const bool wasShown = shown_;
    showResults(true);
    if (wasShown && (!delegate_ || delegate_->searchDisplayControllerShouldReloadTableForSearchString(*this, text)))
        results_->reloadData();
}

bool SearchDisplayController::searchBarShouldChangeTextInRange(SearchBar& bar, Range range, const std::string& text) {
    return barDelegate_ ? barDelegate_->searchBarShouldChangeTextInRange(bar, range, text) : true;
}

void SearchDisplayController::searchBarSearchButtonClicked(SearchBar& bar) {
    if (barDelegate_) barDelegate_->searchBarSearchButtonClicked(bar);
}

void SearchDisplayController::searchBarCancelButtonClicked(SearchBar& bar) {
    // The bar's delegate hears of the cancel while the search is still active.
    if (barDelegate_) barDelegate_->searchBarCancelButtonClicked(bar);
    setActive(false);
}

void SearchDisplayController::searchBarBookmarkButtonClicked(SearchBar& bar) {
    if (barDelegate_) barDelegate_->searchBarBookmarkButtonClicked(bar);
}

}  // namespace platform
