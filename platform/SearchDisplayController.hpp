#pragma once
// A search display controller: over a contents screen with a search bar, it
// shows a results table while a search text is typed and hides it when the
// text is emptied or the search ends. It takes the bar's delegate place and
// passes every bar event on to the delegate the bar had (or the one given).
// Main thread only.

#include <memory>
#include <string>

#include "platform/SearchBar.hpp"
#include "platform/TableView.hpp"

namespace platform {

class SearchDisplayController;
class ViewController;

// Every operation is optional; the reload questions answer YES by default.
class SearchDisplayDelegate {
public:
    virtual ~SearchDisplayDelegate() = default;
    virtual void searchDisplayControllerWillBeginSearch(SearchDisplayController& controller) {}
    virtual void searchDisplayControllerDidBeginSearch(SearchDisplayController& controller) {}
    virtual void searchDisplayControllerWillEndSearch(SearchDisplayController& controller) {}
    virtual void searchDisplayControllerDidEndSearch(SearchDisplayController& controller) {}
    virtual void searchDisplayControllerDidShowSearchResultsTableView(SearchDisplayController& controller,
                                                                      TableView& table) {}
    virtual void searchDisplayControllerDidHideSearchResultsTableView(SearchDisplayController& controller,
                                                                      TableView& table) {}
    virtual bool searchDisplayControllerShouldReloadTableForSearchString(SearchDisplayController& controller,
                                                                        const std::string& text) {
        return true;
    }
    virtual bool searchDisplayControllerShouldReloadTableForSearchScope(SearchDisplayController& controller,
                                                                       int scope) {
        return true;
    }
};

class SearchDisplayController : private SearchBarDelegate {
public:
    SearchDisplayController(std::shared_ptr<SearchBar> searchBar, ViewController* contentsController);
    ~SearchDisplayController() override;

    const std::shared_ptr<SearchBar>& searchBar() const { return searchBar_; }
    ViewController* searchContentsController() const { return contents_; }
    SearchDisplayDelegate* delegate() const { return delegate_; }
    void setDelegate(SearchDisplayDelegate* d) { delegate_ = d; }
    // Where the bar's events go on to.
    SearchBarDelegate* searchBarDelegate() const { return barDelegate_; }
    void setSearchBarDelegate(SearchBarDelegate* d) { barDelegate_ = d; }
    // The results table's data source and delegate.
    void setSearchResultsDataSource(TableViewDataSource* d) { results_->setDataSource(d); }
    void setSearchResultsDelegate(TableViewDelegate* d) { results_->setDelegate(d); }
    const std::shared_ptr<TableView>& searchResultsTableView() const { return results_; }

    bool isActive() const { return active_; }
    // Starts or ends the search; ending hides the results table.
    void setActive(bool active, bool animated = false);
    // The results table is over the contents now.
    bool resultsShown() const { return shown_; }

private:
    void showResults(bool show);
    bool searchBarShouldBeginEditing(SearchBar& bar) override;
    void searchBarTextDidBeginEditing(SearchBar& bar) override;
    bool searchBarShouldEndEditing(SearchBar& bar) override;
    void searchBarTextDidEndEditing(SearchBar& bar) override;
    void searchBarTextDidChange(SearchBar& bar, const std::string& text) override;
    bool searchBarShouldChangeTextInRange(SearchBar& bar, Range range, const std::string& text) override;
    void searchBarSearchButtonClicked(SearchBar& bar) override;
    void searchBarCancelButtonClicked(SearchBar& bar) override;
    void searchBarBookmarkButtonClicked(SearchBar& bar) override;

    std::shared_ptr<SearchBar> searchBar_;
    ViewController* contents_ = nullptr;
    SearchDisplayDelegate* delegate_ = nullptr;
    SearchBarDelegate* barDelegate_ = nullptr;
    std::shared_ptr<TableView> results_;
    bool active_ = false;
    bool shown_ = false;
};

}  // namespace platform
