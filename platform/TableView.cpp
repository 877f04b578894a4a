/*
 * Turns a data source's sections and rows into a scrolling list that holds cells just for the rows
 * in sight. reloadData copies the counts into sections_, recomputeGeometry adds titles and
 * heights, placeSections stacks them, and layoutVisible makes, keeps or recycles cells for the
 * current bounds. Changes gathered between beginUpdates and endUpdates are checked against the
 * data source's new counts, then cells and selection are carried to their new paths; the data
 * source must therefore change before the outermost endUpdates. User actions run through the tap,
 * swipe and move methods, which consult the delegate and data source.
 */
#include "platform/TableView.hpp"

#include <algorithm>
#include <cmath>

#include "platform/Console.hpp"

namespace platform {

namespace {

// One record shared by all tables in the process, so the count and last message may come from any
// of them.
struct InconsistencyState {
    TableView::InconsistencyHandler handler;
    int count = 0;
    std::string last;
};

InconsistencyState& inconsistencies() {
    // Allocated once and never destroyed, so a report made while the program is shutting down
    // still finds it.
    static auto* s = new InconsistencyState();
    return *s;
}

bool contains(const std::vector<int>& v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// Takes its argument by value: sorting brings equal items side by side for adjacent_find without
// disturbing the caller's order.
template <class T>
bool hasDuplicates(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return std::adjacent_find(v.begin(), v.end()) != v.end();
}

std::string path(IndexPath p) { return "section " + std::to_string(p.section) + " row " + std::to_string(p.row); }

}  // namespace

// ---- inconsistencies ----------------------------------------------------------

void TableView::setInconsistencyHandler(InconsistencyHandler handler) { inconsistencies().handler = std::move(handler); }
int TableView::inconsistencyCount() { return inconsistencies().count; }
std::string TableView::lastInconsistency() { return inconsistencies().last; }
// Clears the count and the message but leaves the installed handler in place.
void TableView::resetInconsistencies() {
    inconsistencies().count = 0;
    inconsistencies().last.clear();
}

// The count and message are stored before the handler runs, so a handler that asks for them sees
// this report. The console line is written just when no handler is set.
void TableView::report(const std::string& message) {
    auto& s = inconsistencies();
    ++s.count;
    s.last = message;
    if (s.handler)
        s.handler(message);
    else
        Console::writeLine("Table view inconsistency: " + message);
}

// ---- set-up -------------------------------------------------------------------

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
    if (style == TableViewStyle::Grouped) sectionHeaderHeight_ = sectionFooterHeight_ = 10;
}

// Cells are shared and may outlive the table, so their plain pointers back to it are cleared.
// Pooled cells need this too, since enqueue leaves the pointer set on cells that have a reuse
// identifier.
TableView::~TableView() {
    for (auto& [p, c] : visible_) c->setTableView(nullptr);
    for (auto& [id, cells] : reusePool_)
        for (auto& c : cells) c->setTableView(nullptr);
}

// The same object also serves as the scroll view's delegate, so setting this replaces whatever
// scroll delegate was there.
void TableView::setDelegate(TableViewDelegate* d) {
    delegate_ = d;
    setScrollDelegate(d);
}

void TableView::setTableHeaderView(std::shared_ptr<View> v) {
    if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(v);
    if (tableHeaderView_) addSubview(tableHeaderView_);
    // A new header shifts the sections but changes no row height, so placing them again is enough
    // and the delegate is not asked for heights. Before the first load there is nothing to place;
    // reloadData gets to it through recomputeGeometry.
    if (loaded_) placeSections();
    layoutVisible();
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
    if (tableFooterView_) tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(v);
    if (tableFooterView_) addSubview(tableFooterView_);
    if (loaded_) placeSections();
    layoutVisible();
}

// ---- counts and geometry ---------------------------------------------------------

void TableView::loadCounts(std::vector<SectionInfo>& into) {
    // Fills in row counts and nothing else; titles and heights stay at their defaults until
    // recomputeGeometry. Without a data source the result is empty, and negative counts are taken
    // as 0 so the resize and the loops stay in range.
    into.clear();
    if (!dataSource_) return;
    int n = std::max(0, dataSource_->numberOfSectionsInTableView(*this));
    into.resize(static_cast<size_t>(n));
    for (int s = 0; s < n; ++s) into[static_cast<size_t>(s)].rows = std::max(0, dataSource_->tableViewNumberOfRowsInSection(*this, s));
}

// Asks the data source for titles and the delegate for heights, section by section, then places
// everything. It empties headers_ and footers_, so callers must take those views out of the table
// first, or they would stay on screen with no entry left to find them by.
void TableView::recomputeGeometry() {
    headers_.clear();
    footers_.clear();
    bool grouped = style_ == TableViewStyle::Grouped;
    for (int s = 0; s < static_cast<int>(sections_.size()); ++s) {
        auto& info = sections_[static_cast<size_t>(s)];
        info.headerTitle = dataSource_ ? dataSource_->tableViewTitleForHeaderInSection(*this, s).value_or("") : "";
        info.footerTitle = dataSource_ ? dataSource_->tableViewTitleForFooterInSection(*this, s).value_or("") : "";
        std::optional<double> hh = delegate_ ? delegate_->tableViewHeightForHeaderInSection(*this, s) : std::nullopt;
        // The header view is asked for here just when the delegate gives no height, because the
        // view's own height is then needed. Otherwise layoutVisible fetches it once the header
        // comes into sight.
        if (!hh) {
            std::shared_ptr<View> v = delegate_ ? delegate_->tableViewViewForHeaderInSection(*this, s) : nullptr;
            if (v) headers_[s] = v;
            // A view's own height comes first, then the height for a title, then that of a bare
            // gap. A grouped section with a title gets 46 and one without gets 10; in a plain
            // table they get sectionHeaderHeight_ and 0.
            hh = v ? v->frame().height()
                   : !info.headerTitle.empty() ? (grouped ? 46.0 : sectionHeaderHeight_) : (grouped ? 10.0 : 0.0);
        }
        std::optional<double> fh = delegate_ ? delegate_->tableViewHeightForFooterInSection(*this, s) : std::nullopt;
        if (!fh) {
            std::shared_ptr<View> v = delegate_ ? delegate_->tableViewViewForFooterInSection(*this, s) : nullptr;
            if (v) footers_[s] = v;
            fh = v ? v->frame().height()
                   : !info.footerTitle.empty() ? (grouped ? 30.0 : sectionFooterHeight_) : (grouped ? 10.0 : 0.0);
        }
        info.headerHeight = std::max(0.0, *hh);
        info.footerHeight = std::max(0.0, *fh);
        // rowHeight_ is the starting value for the rows; a delegate that returns nullopt for a row
        // leaves it, and a negative answer becomes 0.
        info.rowHeights.assign(static_cast<size_t>(info.rows), rowHeight_);
        if (delegate_)
            for (int r = 0; r < info.rows; ++r)
                if (auto h = delegate_->tableViewHeightForRowAtIndexPath(*this, {s, r}))
                    info.rowHeights[static_cast<size_t>(r)] = std::max(0.0, *h);
    }
    placeSections();
}

// Stacks the table header, the sections and the table footer from y 0 down and sets the content
// size. With a table header of 50 and a first section with a header of 20, two rows of 44 and no
// footer, section 0 starts at 50 and section 1 at 158.
void TableView::placeSections() {
    sectionTops_.clear();
    double y = tableHeaderView_ ? tableHeaderView_->frame().height() : 0;
    for (auto& info : sections_) {
        sectionTops_.push_back(y);
        y += info.headerHeight + info.footerHeight;
        for (double h : info.rowHeights) y += h;
    }
    if (tableFooterView_) {
        tableFooterView_->setFrame(Rect(0, y, bounds().width(), tableFooterView_->frame().height()));
        y += tableFooterView_->frame().height();
    }
    if (tableHeaderView_)
        tableHeaderView_->setFrame(Rect(0, 0, bounds().width(), tableHeaderView_->frame().height()));
    setContentSize({bounds().width(), y});
}

// Loads the table on first use, so callers may ask for counts before any layout. The other getters
// that check a section through this method get the same lazy load.
int TableView::numberOfSections() {
    if (!loaded_) reloadData();
    return static_cast<int>(sections_.size());
}

int TableView::numberOfRowsInSection(int section) {
    if (!loaded_) reloadData();
    if (section < 0 || section >= static_cast<int>(sections_.size())) return 0;
    return sections_[static_cast<size_t>(section)].rows;
}

std::string TableView::titleForHeaderInSection(int section) {
    if (section < 0 || section >= numberOfSections()) return "";
    return sections_[static_cast<size_t>(section)].headerTitle;
}

std::string TableView::titleForFooterInSection(int section) {
    if (section < 0 || section >= numberOfSections()) return "";
    return sections_[static_cast<size_t>(section)].footerTitle;
}

bool TableView::isValidIndexPath(IndexPath p) {
    return p.section >= 0 && p.section < numberOfSections() && p.row >= 0 && p.row < numberOfRowsInSection(p.section);
}

// A section outside the known range, such as one past the last, yields the content height, the
// bottom of the table.
double TableView::yOfSection(int section) const {
    if (section < 0 || section >= static_cast<int>(sectionTops_.size())) return contentSize().height;
    return sectionTops_[static_cast<size_t>(section)];
}

Rect TableView::rectForHeaderInSection(int section) {
    if (section < 0 || section >= numberOfSections()) return {};
    return Rect(0, yOfSection(section), bounds().width(), sections_[static_cast<size_t>(section)].headerHeight);
}

Rect TableView::rectForSection(int section) {
    if (section < 0 || section >= numberOfSections()) return {};
    auto& info = sections_[static_cast<size_t>(section)];
    double h = info.headerHeight + info.footerHeight;
    // The rows lie between the header and footer, so the section's height is the sum of all three
    // parts.
    for (double r : info.rowHeights) h += r;
    return Rect(0, yOfSection(section), bounds().width(), h);
}

Rect TableView::rectForFooterInSection(int section) {
    Rect s = rectForSection(section);
    // An out-of-range section comes back from rectForSection as an empty rect, so this return also
    // keeps the index below within sections_.
    if (s.isEmpty()) return {};
    double fh = sections_[static_cast<size_t>(section)].footerHeight;
    return Rect(0, s.maxY() - fh, s.width(), fh);
}

Rect TableView::rectForRowAtIndexPath(IndexPath p) {
    if (!isValidIndexPath(p)) return {};
    auto& info = sections_[static_cast<size_t>(p.section)];
    double y = yOfSection(p.section) + info.headerHeight;
    // Row tops are not stored; they are summed from the section's top on each call, so the cost
    // grows with the row number. With a section at 50, a header of 20 and rows of 44, row 2 starts
    // at 158.
    for (int r = 0; r < p.row; ++r) y += info.rowHeights[static_cast<size_t>(r)];
    return Rect(0, y, bounds().width(), info.rowHeights[static_cast<size_t>(p.row)]);
}

double TableView::heightOfRow(IndexPath p) { return rectForRowAtIndexPath(p).height(); }

// ---- loading and cells -------------------------------------------------------

void TableView::reloadData() {
    if (updateDepth_ > 0) {
        // Reported, yet the reload still goes ahead. The open batch is untouched, so the closing
        // endUpdates compares with the counts taken at beginUpdates.
        report("reloadData was called inside beginUpdates/endUpdates");
    }
    // Set before the data source is asked anything: a callback that calls numberOfSections would
    // otherwise start another reload inside this one.
    loaded_ = true;
    // Has to come before recomputeGeometry, which forgets the header and footer views that are
    // taken out of the table here.
    dropAllCells();
    selected_.clear();
    deleteConfirmation_.reset();
    loadCounts(sections_);
    recomputeGeometry();
    Point max = maximumContentOffset();
    // When the content has become shorter the old offset may lie past its end, so it is pulled
    // back before cells are chosen. With a maximum of 300, an offset of 500 becomes 300.
    if (contentOffset().y > max.y) setContentOffset({contentOffset().x, max.y});
    layoutVisible();
}

void TableView::dropAllCells() {
    // The cells are moved out first, so visible_ is already empty while they are being taken off
    // the table and pooled.
    auto cells = std::move(visible_);
    visible_.clear();
    for (auto& [p, c] : cells) enqueue(c);
    for (auto& [s, v] : headers_)
        if (v) v->removeFromSuperview();
    for (auto& [s, v] : footers_)
        if (v) v->removeFromSuperview();
}

// Takes a cell off the table and keeps it for reuse if it has an identifier. A cell without one
// could never be asked for again, so it is cut loose and lives on just as long as somebody else
// holds it.
void TableView::enqueue(TableViewCellRef cell) {
    cell->removeFromSuperview();
    if (!cell->reuseIdentifier().empty()) {
        auto& pool = reusePool_[cell->reuseIdentifier()];
        // The same cell must not be in the pool twice, or it would later be handed out for two
        // rows at once.
        if (std::find(pool.begin(), pool.end(), cell) == pool.end()) pool.push_back(std::move(cell));
    } else {
        cell->setTableView(nullptr);
    }
}

// Hands out the cell pooled last and removes it from the pool, so the caller now holds it. nullptr
// means that the pool has none for this identifier and the data source has to make a cell itself.
TableViewCellRef TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = reusePool_.find(identifier);
    if (it == reusePool_.end() || it->second.empty()) return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

// Never returns null: a missing cell is reported and replaced by a blank one, because
// layoutVisible dereferences the result straight away.
TableViewCellRef TableView::makeCell(IndexPath p) {
    TableViewCellRef cell = dataSource_ ? dataSource_->tableViewCellForRowAtIndexPath(*this, p) : nullptr;
    if (!cell) {
        report("the data source gave no cell for " + path(p));
        cell = std::make_shared<TableViewCell>();
    }
    return cell;
}

// Brings a cell in line with the table's state: frame, selection, editing and delete button. It
// runs on every layout pass for kept cells as well as new ones, so a recycled cell cannot carry
// over its former row's selection, and any of these set directly on a cell is overwritten.
void TableView::configureShownCell(TableViewCell& cell, IndexPath p) {
    cell.setTableView(this);
    cell.setFrame(rectForRowAtIndexPath(p));
    cell.setSelected(selected_.count(p) > 0, false);
    if (editing_ && delegate_) {
        cell.setEditingStyle(delegate_->tableViewEditingStyleForRowAtIndexPath(*this, p));
        cell.setShouldIndentWhileEditing(delegate_->tableViewShouldIndentWhileEditingRowAtIndexPath(*this, p));
    } else if (editing_) {
        // With no delegate to ask, rows in editing mode get the delete control.
        cell.setEditingStyle(TableViewCellEditingStyle::Delete);
    }
    // The data source has to offer row moving at all before it is asked about this row; outside
    // editing mode it is not asked.
    bool canMove = editing_ && dataSource_ && dataSource_->respondsToMoveRow() &&
                   dataSource_->tableViewCanMoveRowAtIndexPath(*this, p);
    cell.setShowsReorderControl(canMove);
    if (cell.isEditing() != editing_) cell.setEditing(editing_, false);
    // Comparing an empty optional with a path gives false, so with no confirmation pending the
    // button is hidden.
    cell.setShowingDeleteConfirmation(deleteConfirmation_ == p);
}

void TableView::layoutSubviews() { layoutVisible(); }

// Finds the first subview that is itself a table and can be seen. One that is hidden or has an
// alpha of 0.01 or less does not count as covering the rows.
TableView* TableView::coveringTable() const {
    for (auto& s : subviews())
        if (auto* t = dynamic_cast<TableView*>(s.get()); t && !t->isHidden() && t->alpha() > 0.01) return t;
    return nullptr;
}

void TableView::addRowView(std::shared_ptr<View> view) {
    // Below a table laid over the rows (a search's results), which stays in front.
    for (auto& s : subviews())
        if (dynamic_cast<TableView*>(s.get())) return insertSubviewBelow(std::move(view), s.get());
    addSubview(std::move(view));
}

// Matches the views on the table to the span now in view. It lists the wanted rows, keeps the
// cells that are still wanted, pools the others and then fills the gaps. Safe to repeat: with
// nothing changed, the same cells stay where they are.
void TableView::layoutVisible() {
    // Adding subviews, setting frames or the callbacks below may lead back here through
    // layoutSubviews. A nested pass would alter visible_ while this one is working on it, so it
    // returns at once.
    if (!loaded_ || inLayout_) return;
    inLayout_ = true;
    Rect view = bounds();
    double top = view.y(), bottom = view.maxY();
    std::map<IndexPath, TableViewCellRef> keep;
    std::vector<IndexPath> wanted;
    for (int s = 0; s < static_cast<int>(sections_.size()); ++s) {
        auto& info = sections_[static_cast<size_t>(s)];
        double y = yOfSection(s);
        // Section header and footer views.
        Rect hr(0, y, view.width(), info.headerHeight);
        // The comparisons are strict, so a header that merely touches the edge of the view is not
        // built. Once built it stays a subview when scrolled away, until a reload or an update
        // takes it out.
        if (info.headerHeight > 0 && hr.maxY() > top && hr.y() < bottom) {
            // A reference into the map: whatever view is found or made below is stored there and
            // used again by later passes. The delegate's view is preferred, and a bold label
            // stands in when there is just a title.
            auto& hv = headers_[s];
            if (!hv && delegate_) hv = delegate_->tableViewViewForHeaderInSection(*this, s);
            if (!hv && !info.headerTitle.empty()) {
                auto label = std::make_shared<Label>();
                label->setText(info.headerTitle);
                label->setFont(Font::boldSystemFont(17));
                hv = label;
            }
            if (hv) {
                hv->setFrame(hr);
                if (hv->superview() != this) addRowView(hv);
            }
        }
        y += info.headerHeight;
        for (int r = 0; r < info.rows; ++r) {
            double h = info.rowHeights[static_cast<size_t>(r)];
            // A row that is partly in view counts. With a view from 100 to 300 and rows of 44
            // starting at 0, row 2 (88 to 132) is the first wanted and row 6 (264 to 308) the
            // last.
            if (y + h > top && y < bottom) wanted.push_back({s, r});
            y += h;
        }
        Rect fr(0, y, view.width(), info.footerHeight);
        if (info.footerHeight > 0 && fr.maxY() > top && fr.y() < bottom) {
            auto& fv = footers_[s];
            if (!fv && delegate_) fv = delegate_->tableViewViewForFooterInSection(*this, s);
            if (!fv && !info.footerTitle.empty()) {
                auto label = std::make_shared<Label>();
                label->setText(info.footerTitle);
                label->setFont(Font::systemFont(15));
                fv = label;
            }
            if (fv) {
                fv->setFrame(fr);
                if (fv->superview() != this) addRowView(fv);
            }
        }
    }
    // Cells still wanted are taken out of visible_, so that what is left there is exactly what has
    // scrolled away.
    for (auto& p : wanted) {
        auto it = visible_.find(p);
        if (it != visible_.end()) {
            keep[p] = it->second;
            visible_.erase(it);
        }
    }
    // Pooled before any new cell is made, so the data source can dequeue these very cells for the
    // rows coming into view. In the other order each scroll would need extra cells.
    for (auto& [p, c] : visible_) enqueue(c);
    visible_ = std::move(keep);
    for (auto& p : wanted) {
        // Creates an empty entry for a row that has no cell yet. Until makeCell returns,
        // cellForRowAtIndexPath gives nullptr for that row.
        auto& cell = visible_[p];
        bool fresh = !cell;
        if (fresh) cell = makeCell(p);
        configureShownCell(*cell, p);
        if (cell->superview() != this) addRowView(cell);
        // Told after the cell has been configured and added, so the delegate has the last word on
        // its look. Cells kept from the previous pass are not announced again.
        if (fresh && delegate_) delegate_->tableViewWillDisplayCell(*this, *cell, p);
    }
    inLayout_ = false;
}

// Knows just the rows that have a cell now; a valid row out of sight gives nullptr, so callers
// must check.
TableViewCell* TableView::cellForRowAtIndexPath(IndexPath p) {
    auto it = visible_.find(p);
    return it == visible_.end() ? nullptr : it->second.get();
}

std::vector<TableViewCell*> TableView::visibleCells() {
    std::vector<TableViewCell*> out;
    for (auto& [p, c] : visible_) out.push_back(c.get());
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    std::vector<IndexPath> out;
    for (auto& [p, c] : visible_) out.push_back(p);
    return out;
}

// A linear search by address through the cells on show. A pooled cell belongs to no row and gives
// nullopt.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    for (auto& [p, c] : visible_)
        if (c.get() == cell) return p;
    return std::nullopt;
}

// The point is in content coordinates, the same as the row rects. Rows are tried in order, and a
// point on a header, on a footer or below the last row gives nullopt.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point pt) {
    for (int s = 0; s < numberOfSections(); ++s)
        for (int r = 0; r < numberOfRowsInSection(s); ++r)
            if (rectForRowAtIndexPath({s, r}).contains(pt)) return IndexPath{s, r};
    return std::nullopt;
}

View* TableView::headerViewForSection(int section) {
    auto it = headers_.find(section);
    return it == headers_.end() ? nullptr : it->second.get();
}

// A header counts when it has height and either a title or a view that is not hidden. A view
// fetched from the delegate here is stored in headers_, so layoutVisible will use the same one.
bool TableView::sectionHasHeader(int section) {
    if (section < 0 || section >= numberOfSections()) return false;
    const auto& info = sections_[static_cast<size_t>(section)];
    if (info.headerHeight <= 0) return false;
    if (!info.headerTitle.empty()) return true;
    auto& view = headers_[section];
    if (!view && delegate_) view = delegate_->tableViewViewForHeaderInSection(*this, section);
    return view && !view->isHidden();
}

View* TableView::footerViewForSection(int section) {
    auto it = footers_.find(section);
    return it == footers_.end() ? nullptr : it->second.get();
}

// ---- batch updates -------------------------------------------------------------

void TableView::beginUpdates() {
    if (!loaded_) reloadData();
    if (updateDepth_++ == 0) pending_ = PendingUpdate{TableUpdate{}, sections_};
}

bool TableView::endUpdates() {
    if (updateDepth_ == 0) {
        report("endUpdates was called without beginUpdates");
        return false;
    }
    // An inner end just lowers the depth: its true says nothing about whether the batch is valid,
    // which is decided at the outermost end.
    if (--updateDepth_ > 0) return true;
    // The batch is closed before it is applied: the depth is 0 and pending_ empty, so the reload
    // that follows an invalid update is not itself reported as being inside a batch.
    PendingUpdate u = std::move(*pending_);
    pending_.reset();
    return applyUpdate(u);
}

// Shared by all the change methods. Outside a batch, a change gets a batch of its own and the
// result tells whether it was valid; inside one it is just noted and the result is true.
bool TableView::record(const std::function<void(TableUpdate&)>& change) {
    if (!loaded_) {
        // A table that never loaded has nothing to update: it loads afresh.
        reloadData();
        return true;
    }
    bool outer = updateDepth_ == 0;
    if (outer) beginUpdates();
    change(pending_->changes);
    return outer ? endUpdates() : true;
}

// These paths number the rows as they stand after the update, including all other changes of the
// batch.
bool TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation a) {
    return record([&](TableUpdate& t) {
        t.insertedRows.insert(t.insertedRows.end(), paths.begin(), paths.end());
        t.animations.push_back(a);
    });
}

// These paths number the rows as they stood before the update. To remove the first two rows in one
// batch, name rows 0 and 1, not row 0 twice, which validate rejects.
bool TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation a) {
    return record([&](TableUpdate& t) {
        t.deletedRows.insert(t.deletedRows.end(), paths.begin(), paths.end());
        t.animations.push_back(a);
    });
}

// Reloaded rows are named by their old paths. Their cells are recycled and asked for again, while
// the row counts stay as they were.
bool TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation a) {
    return record([&](TableUpdate& t) {
        t.reloadedRows.insert(t.reloadedRows.end(), paths.begin(), paths.end());
        t.animations.push_back(a);
    });
}

// The source path is an old one and the destination a new one, so a batch may combine a move with
// insertions and deletions.
bool TableView::moveRowAtIndexPath(IndexPath from, IndexPath to) {
    return record([&](TableUpdate& t) { t.movedRows.emplace_back(from, to); });
}

bool TableView::insertSections(const std::vector<int>& sections, TableViewRowAnimation a) {
    return record([&](TableUpdate& t) {
        t.insertedSections.insert(t.insertedSections.end(), sections.begin(), sections.end());
        t.animations.push_back(a);
    });
}

bool TableView::deleteSections(const std::vector<int>& sections, TableViewRowAnimation a) {
    return record([&](TableUpdate& t) {
        t.deletedSections.insert(t.deletedSections.end(), sections.begin(), sections.end());
        t.animations.push_back(a);
    });
}

// Validation treats a reloaded section as deleted and inserted at the same index. Its row count
// may therefore change freely, but its cells and its selection are not carried over.
bool TableView::reloadSections(const std::vector<int>& sections, TableViewRowAnimation a) {
    return record([&](TableUpdate& t) {
        t.reloadedSections.insert(t.reloadedSections.end(), sections.begin(), sections.end());
        t.animations.push_back(a);
    });
}

// Checks that the recorded changes lead from the old counts to the new ones, and puts the first
// mismatch into why. Deletions and sources of moves are checked against the old numbering,
// insertions and destinations against the new.
bool TableView::validate(const PendingUpdate& u, const std::vector<SectionInfo>& after, std::string& why) const {
    const auto& c = u.changes;
    const int oldS = static_cast<int>(u.before.size()), newS = static_cast<int>(after.size());
    std::vector<int> gone = c.deletedSections, come = c.insertedSections;
    // A reloaded section joins both lists, so it needs a valid index before and after the update
    // and takes no part in the row sums below.
    gone.insert(gone.end(), c.reloadedSections.begin(), c.reloadedSections.end());
    come.insert(come.end(), c.reloadedSections.begin(), c.reloadedSections.end());
    for (int s : gone)
        if (s < 0 || s >= oldS) return why = "section " + std::to_string(s) + " is deleted or reloaded but there were only " + std::to_string(oldS) + " sections", false;
    for (int s : come)
        if (s < 0 || s >= newS) return why = "section " + std::to_string(s) + " is inserted but there are only " + std::to_string(newS) + " sections", false;
    if (hasDuplicates(gone) || hasDuplicates(come)) return why = "a section is named twice in one update", false;
    // Reloads cancel out and are left out of the sum. With 3 sections, 1 deleted and 2 inserted,
    // the data source must now report 4.
    int expected = oldS - static_cast<int>(c.deletedSections.size()) + static_cast<int>(c.insertedSections.size());
    if (newS != expected)
        return why = "the table has " + std::to_string(newS) + " sections after the update, but had " +
                     std::to_string(oldS) + " before, with " + std::to_string(c.insertedSections.size()) +
                     " inserted and " + std::to_string(c.deletedSections.size()) + " deleted",
               false;
    // These index without checking, so in the conditions below the section's range has to be
    // tested before they are called.
    auto oldRows = [&](int s) { return u.before[static_cast<size_t>(s)].rows; };
    auto newRows = [&](int s) { return after[static_cast<size_t>(s)].rows; };
    std::vector<IndexPath> removedAt = c.deletedRows, addedAt = c.insertedRows;
    for (auto& [from, to] : c.movedRows) {
        removedAt.push_back(from);
        addedAt.push_back(to);
    }
    // Rows may not be taken singly out of a section that is itself deleted or reloaded, since that
    // section goes as a whole.
    for (auto p : removedAt)
        if (p.section < 0 || p.section >= oldS || contains(gone, p.section) || p.row < 0 || p.row >= oldRows(p.section))
            return why = "a row is deleted or moved from " + path(p) + ", which did not exist before the update", false;
    for (auto p : c.reloadedRows)
        if (p.section < 0 || p.section >= oldS || p.row < 0 || p.row >= oldRows(p.section))
            return why = "a row is reloaded at " + path(p) + ", which did not exist before the update", false;
    for (auto p : addedAt)
        if (p.section < 0 || p.section >= newS || contains(come, p.section) || p.row < 0 || p.row >= newRows(p.section))
            return why = "a row is inserted or moved to " + path(p) + ", which does not exist after the update", false;
    if (hasDuplicates(removedAt) || hasDuplicates(addedAt)) return why = "a row is named twice in one update", false;
    // Surviving sections, old index to new index, in order.
    std::vector<int> keptOld, keptNew;
    for (int s = 0; s < oldS; ++s)
        if (!contains(gone, s)) keptOld.push_back(s);
    for (int s = 0; s < newS; ++s)
        if (!contains(come, s)) keptNew.push_back(s);
    // The section count has been checked, so both lists have the same length and pair up by
    // position. With old sections 0, 1, 2, section 0 deleted and a new one inserted at 2, old 1
    // becomes new 0 and old 2 becomes new 1.
    for (size_t i = 0; i < keptOld.size() && i < keptNew.size(); ++i) {
        int o = keptOld[i], n = keptNew[i];
        int ins = 0, del = 0, in = 0, out = 0;
        for (auto p : c.insertedRows) ins += p.section == n;
        for (auto p : c.deletedRows) del += p.section == o;
        for (auto& [from, to] : c.movedRows) {
            out += from.section == o;
            in += to.section == n;
        }
        // A section of 5 rows with 2 inserted and 1 deleted must now hold 6. A move within one
        // section counts as both in and out, and so changes nothing.
        if (newRows(n) != oldRows(o) + ins - del + in - out)
            return why = "section " + std::to_string(n) + " holds " + std::to_string(newRows(n)) +
                         " rows after the update, but held " + std::to_string(oldRows(o)) + " before, with " +
                         std::to_string(ins) + " inserted, " + std::to_string(del) + " deleted, " +
                         std::to_string(in) + " moved in and " + std::to_string(out) + " moved out",
                   false;
    }
    return true;
}

// Applies a finished batch. The new counts are read into a separate list, so sections_ still
// describes the old table until the cells and the selection have been mapped across.
bool TableView::applyUpdate(PendingUpdate& u) {
    std::vector<SectionInfo> after;
    loadCounts(after);
    std::string why;
    if (!validate(u, after, why)) {
        report("invalid update: " + why);
        // An invalid batch is not applied in part: the table starts again from the data source,
        // which drops the selection and any pending delete confirmation.
        reloadData();
        return false;
    }
    lastUpdate_ = u.changes;
    const auto& c = u.changes;
    // Where each old row is now: surviving rows keep their order between the new ones.
    std::vector<int> gone = c.deletedSections, come = c.insertedSections;
    gone.insert(gone.end(), c.reloadedSections.begin(), c.reloadedSections.end());
    come.insert(come.end(), c.reloadedSections.begin(), c.reloadedSections.end());
    std::vector<int> keptOld, keptNew;
    for (int s = 0; s < static_cast<int>(u.before.size()); ++s)
        if (!contains(gone, s)) keptOld.push_back(s);
    for (int s = 0; s < static_cast<int>(after.size()); ++s)
        if (!contains(come, s)) keptNew.push_back(s);
    // Gives an old row's new path, or nullopt if it is gone. Take 4 rows with row 1 deleted and
    // one inserted at 0: old row 2 has one staying row before it, so its rank is 1. Among the new
    // rows, row 0 is an arrival, row 1 has rank 0 and row 2 has rank 1, so the answer is row 2.
    auto mapPath = [&](IndexPath p) -> std::optional<IndexPath> {
        for (auto& [from, to] : c.movedRows)
            if (from == p) return to;
        if (std::find(c.deletedRows.begin(), c.deletedRows.end(), p) != c.deletedRows.end()) return std::nullopt;
        auto it = std::find(keptOld.begin(), keptOld.end(), p.section);
        if (it == keptOld.end()) return std::nullopt;
        // The index is within keptNew because validate has made sure that as many sections survive
        // in the old numbering as in the new.
        int n = keptNew[static_cast<size_t>(it - keptOld.begin())];
        int rank = 0;  // p's place among the old rows that stay in this section
        for (int r = 0; r < p.row; ++r) {
            IndexPath q{p.section, r};
            bool leaves = std::find(c.deletedRows.begin(), c.deletedRows.end(), q) != c.deletedRows.end() ||
                          std::any_of(c.movedRows.begin(), c.movedRows.end(), [&](auto& m) { return m.first == q; });
            rank += !leaves;
        }
        for (int r = 0, seen = 0; r < after[static_cast<size_t>(n)].rows; ++r) {
            IndexPath q{n, r};
            bool arrives = std::find(c.insertedRows.begin(), c.insertedRows.end(), q) != c.insertedRows.end() ||
                           std::any_of(c.movedRows.begin(), c.movedRows.end(), [&](auto& m) { return m.second == q; });
            if (arrives) continue;
            if (seen++ == rank) return q;
        }
        return std::nullopt;
    };
    std::map<IndexPath, TableViewCellRef> moved;
    // Surviving cells move to their new paths without being made again, so the delegate gets no
    // new will-display call for them. The cells of deleted and reloaded rows go to the pool.
    for (auto& [p, cell] : visible_) {
        auto np = mapPath(p);
        bool reloaded = std::find(c.reloadedRows.begin(), c.reloadedRows.end(), p) != c.reloadedRows.end();
        if (np && !reloaded)
            moved[*np] = cell;
        else
            enqueue(cell);
    }
    visible_ = std::move(moved);
    std::set<IndexPath> selection;
    // Reloaded rows are not left out here, so a row that is selected stays selected through a
    // reload of that row.
    for (auto p : selected_)
        if (auto np = mapPath(p)) selection.insert(*np);
    selected_ = std::move(selection);
    // The confirmation follows its row, and disappears if the row does.
    if (deleteConfirmation_) deleteConfirmation_ = mapPath(*deleteConfirmation_);
    // The section numbers may have shifted, so these views are taken out before recomputeGeometry
    // empties the maps; the layout pass then adds them afresh.
    for (auto& [s, v] : headers_)
        if (v) v->removeFromSuperview();
    for (auto& [s, v] : footers_)
        if (v) v->removeFromSuperview();
    sections_ = std::move(after);
    recomputeGeometry();
    Point max = maximumContentOffset();
    if (contentOffset().y > max.y) setContentOffset({contentOffset().x, max.y});
    layoutVisible();
    return true;
}

// ---- selection and scrolling -----------------------------------------------------

void TableView::selectRowAtIndexPath(std::optional<IndexPath> p, bool animated, TableViewScrollPosition position) {
    // Selecting in code asks and tells the delegate nothing, unlike tapRow. No path means clear
    // the selection, and a path that does not exist is ignored.
    if (!p) {
        // Goes through a copy, because deselectRowAtIndexPath erases from selected_ and would
        // upset the loop.
        for (auto q : std::set<IndexPath>(selected_)) deselectRowAtIndexPath(q, animated);
        return;
    }
    if (!isValidIndexPath(*p)) return;
    if (!allowsMultipleSelection_)
        for (auto q : std::set<IndexPath>(selected_))
            if (q != *p) deselectRowAtIndexPath(q, animated);
    selected_.insert(*p);
    // Scrolling lays out the rows, so the cell looked up next exists even if the row was out of
    // sight before.
    if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(*p, position, animated);
    if (auto* cell = cellForRowAtIndexPath(*p)) cell->setSelected(true, animated);
}

void TableView::deselectRowAtIndexPath(IndexPath p, bool animated) {
    selected_.erase(p);
    if (auto* cell = cellForRowAtIndexPath(p)) cell->setSelected(false, animated);
}

// With several rows selected, this is the first in the set's order, not the one selected last.
std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const { return {selected_.begin(), selected_.end()}; }

bool TableView::scrollToRowAtIndexPath(IndexPath p, TableViewScrollPosition position, bool animated) {
    if (!isValidIndexPath(p)) {
        report("scrolling to " + path(p) + ", which does not exist");
        return false;
    }
    Rect r = rectForRowAtIndexPath(p);
    double h = bounds().height(), y = contentOffset().y;
    // For a row from 440 to 484 in a view 400 high at offset 0, Top gives 440, Middle 262 and
    // Bottom 84. None moves just far enough to show the row, here also 84, and not at all if it is
    // already in full view.
    switch (position) {
        case TableViewScrollPosition::Top: y = r.y(); break;
        case TableViewScrollPosition::Middle: y = r.midY() - h / 2; break;
        case TableViewScrollPosition::Bottom: y = r.maxY() - h; break;
        case TableViewScrollPosition::None:
            if (r.y() < y) y = r.y();
            else if (r.maxY() > y + h) y = r.maxY() - h;
            break;
    }
    // Rows near either end cannot reach the position asked for. The offset stops at the top inset
    // or at the maximum offset.
    y = std::clamp(y, -contentInset().top, maximumContentOffset().y);
    setContentOffset({contentOffset().x, y}, animated);
    // Laid out at once, so that callers such as tapRow find the row's cell as soon as this
    // returns.
    layoutVisible();
    return true;
}

// ---- what the user does ------------------------------------------------------------

bool TableView::tapRow(IndexPath p) {
    if (!isValidIndexPath(p)) return false;
    // While a delete button is showing, a tap puts it away and is used up by that: nothing is
    // selected, though the result is true.
    if (deleteConfirmation_) {
        cancelDeleteConfirmation();
        return true;
    }
    if (editing_ ? !allowsSelectionDuringEditing_ : !allowsSelection_) return false;
    // The steps below change the cell itself, so a row out of sight is scrolled into view first.
    if (!cellForRowAtIndexPath(p)) scrollToRowAtIndexPath(p, TableViewScrollPosition::None, false);
    std::weak_ptr<Object> weak = weak_from_this();
    // The delegate may refuse with nullopt or name another row. From here on target is the row
    // that counts, and it is checked again because it can be any path.
    std::optional<IndexPath> target = delegate_ ? delegate_->tableViewWillSelectRowAtIndexPath(*this, p) : p;
    if (!target || !isValidIndexPath(*target)) {
        if (auto* cell = cellForRowAtIndexPath(p)) cell->setHighlighted(false, false);
        return false;
    }
    // With multiple selection, tapping a selected row deselects it. The delegate may forbid that,
    // and the row then stays selected, but the tap still counts as handled.
    if (allowsMultipleSelection_ && selected_.count(*target)) {
        auto d = delegate_ ? delegate_->tableViewWillDeselectRowAtIndexPath(*this, *target) : target;
        if (d) {
            deselectRowAtIndexPath(*d, false);
            if (delegate_) delegate_->tableViewDidDeselectRowAtIndexPath(*this, *d);
        }
        return true;
    }
    if (!allowsMultipleSelection_) {
        // Works on a copy, since the selection shrinks as the loop runs. The delegate can keep an
        // old row selected, so two rows may end up selected even without multiple selection.
        for (auto old : std::set<IndexPath>(selected_)) {
            if (old == *target) continue;
            auto d = delegate_ ? delegate_->tableViewWillDeselectRowAtIndexPath(*this, old) : old;
            if (!d) continue;
            deselectRowAtIndexPath(*d, false);
            if (delegate_) delegate_->tableViewDidDeselectRowAtIndexPath(*this, *d);
        }
    }
    // Recorded before the delegate hears of it, so a delegate that asks for the selected row gets
    // the new one.
    selected_.insert(*target);
    if (auto* cell = cellForRowAtIndexPath(*target)) {
        cell->setHighlighted(false, false);
        cell->setSelected(true, false);
    }
    if (delegate_) delegate_->tableViewDidSelectRowAtIndexPath(*this, *target);
    return true;
}

bool TableView::tapAccessoryButton(IndexPath p) {
    // Works for rows on show alone, because the button belongs to a cell.
    auto* cell = cellForRowAtIndexPath(p);
    if (!cell || cell->accessoryType() != TableViewCellAccessoryType::DetailDisclosureButton) return false;
    if (delegate_) delegate_->tableViewAccessoryButtonTappedForRowWithIndexPath(*this, p);
    return true;
}

bool TableView::swipeToDelete(IndexPath p) {
    // A swipe counts outside editing mode alone, and the data source must be able to carry the
    // deletion out before a button is offered.
    if (editing_ || !isValidIndexPath(p) || !dataSource_ || !dataSource_->respondsToCommitEditingStyle()) return false;
    if (!dataSource_->tableViewCanEditRowAtIndexPath(*this, p)) return false;
    auto style = delegate_ ? delegate_->tableViewEditingStyleForRowAtIndexPath(*this, p) : TableViewCellEditingStyle::Delete;
    if (style != TableViewCellEditingStyle::Delete) return false;
    if (deleteConfirmation_) cancelDeleteConfirmation();
    if (!cellForRowAtIndexPath(p)) scrollToRowAtIndexPath(p, TableViewScrollPosition::None, false);
    // Tells the delegate that the row is being edited; endSwipe or confirmDelete sends the
    // matching end call.
    if (delegate_) delegate_->tableViewWillBeginEditingRowAtIndexPath(*this, p);
    deleteConfirmation_ = p;
    if (auto* cell = cellForRowAtIndexPath(p)) cell->setShowingDeleteConfirmation(true);
    return true;
}

bool TableView::tapDeleteControl(IndexPath p) {
    if (!editing_ || !isValidIndexPath(p) || !dataSource_ || !dataSource_->respondsToCommitEditingStyle()) return false;
    if (!dataSource_->tableViewCanEditRowAtIndexPath(*this, p)) return false;
    auto style = delegate_ ? delegate_->tableViewEditingStyleForRowAtIndexPath(*this, p) : TableViewCellEditingStyle::Delete;
    if (style != TableViewCellEditingStyle::Delete) return false;
    // Deletes nothing yet: the row waits in deleteConfirmation_ until confirmDelete or a cancel.
    deleteConfirmation_ = p;
    if (auto* cell = cellForRowAtIndexPath(p)) cell->setShowingDeleteConfirmation(true);
    return true;
}

bool TableView::tapInsertControl(IndexPath p) {
    if (!editing_ || !isValidIndexPath(p) || !dataSource_ || !dataSource_->respondsToCommitEditingStyle()) return false;
    // Without a delegate the style is taken as Delete, so an insert control needs a delegate that
    // answers Insert.
    auto style = delegate_ ? delegate_->tableViewEditingStyleForRowAtIndexPath(*this, p) : TableViewCellEditingStyle::Delete;
    if (style != TableViewCellEditingStyle::Insert) return false;
    // Keeps the table alive through the callback, in which the data source may let go of the last
    // other reference.
    auto keep = shared_from_this();
    dataSource_->tableViewCommitEditingStyle(*this, TableViewCellEditingStyle::Insert, p);
    return true;
}

std::string TableView::deleteConfirmationTitle() {
    if (!deleteConfirmation_) return "";
    if (delegate_)
        if (auto t = delegate_->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(*this, *deleteConfirmation_))
            return *t;
    return "Delete";
}

// Puts the delete button away without deleting. The path is cleared before the cell and the
// delegate are told, so a call back into this method returns at once.
void TableView::endSwipe() {
    if (!deleteConfirmation_) return;
    IndexPath p = *deleteConfirmation_;
    deleteConfirmation_.reset();
    if (auto* cell = cellForRowAtIndexPath(p)) cell->setShowingDeleteConfirmation(false);
    // The end call pairs with the begin call of swipeToDelete, which is not sent in editing mode.
    if (!editing_ && delegate_) delegate_->tableViewDidEndEditingRowAtIndexPath(*this, p);
}

bool TableView::confirmDelete() {
    if (!deleteConfirmation_ || !dataSource_) return false;
    auto keep = shared_from_this();
    IndexPath p = *deleteConfirmation_;
    // Cleared before the data source acts, since the commit will often delete the row and p would
    // then name a different one or none.
    deleteConfirmation_.reset();
    if (auto* cell = cellForRowAtIndexPath(p)) cell->setShowingDeleteConfirmation(false);
    dataSource_->tableViewCommitEditingStyle(*this, TableViewCellEditingStyle::Delete, p);
    // p is still the path from before the commit, so the row it names may be gone by now.
    if (!editing_ && delegate_) delegate_->tableViewDidEndEditingRowAtIndexPath(*this, p);
    return true;
}

void TableView::cancelDeleteConfirmation() { endSwipe(); }

bool TableView::moveRowByUser(IndexPath from, IndexPath proposed) {
    if (!editing_ || !isValidIndexPath(from) || !dataSource_ || !dataSource_->respondsToMoveRow()) return false;
    if (!dataSource_->tableViewCanMoveRowAtIndexPath(*this, from)) return false;
    auto clampTo = [&](IndexPath p) {
        int ns = numberOfSections();
        p.section = std::clamp(p.section, 0, std::max(0, ns - 1));
        // Within the same section the row itself leaves first, so there is one place fewer. In a
        // section of 3 rows it may go to 0 to 2; a row from another section may go to 0 to 3,
        // where 3 is the end.
        int limit = numberOfRowsInSection(p.section) - (p.section == from.section ? 1 : 0);
        p.row = std::clamp(p.row, 0, std::max(0, limit));
        return p;
    };
    IndexPath target = clampTo(proposed);
    // The delegate may redirect the move. Its answer is limited in the same way, so the insertion
    // below stays in range.
    if (delegate_) target = clampTo(delegate_->tableViewTargetIndexPathForMoveFromRowAtIndexPath(*this, from, target));
    // A row dropped where it came from is a success that the data source does not hear about.
    if (target == from) return true;
    auto keep = shared_from_this();
    // The table moves the row itself, then tells the data source.
    auto& src = sections_[static_cast<size_t>(from.section)];
    double h = src.rowHeights[static_cast<size_t>(from.row)];
    // Taken out before it is put in, so target.row counts the places left after the removal.
    // Moving row 0 of A B C D to 2 gives B C A D.
    src.rowHeights.erase(src.rowHeights.begin() + from.row);
    --src.rows;
    auto& dst = sections_[static_cast<size_t>(target.section)];
    dst.rowHeights.insert(dst.rowHeights.begin() + target.row, h);
    ++dst.rows;
    dropAllCells();
    selected_.clear();
    dataSource_->tableViewMoveRowAtIndexPath(*this, from, target);
    std::vector<SectionInfo> now;
    loadCounts(now);
    bool same = now.size() == sections_.size();
    // The data source has to have made the same move by now. If any section's count differs, the
    // table reports it and reloads instead of showing rows that are not there.
    for (size_t s = 0; same && s < now.size(); ++s) same = now[s].rows == sections_[s].rows;
    if (!same) {
        report("after moving " + path(from) + " to " + path(target) + " the data source's counts differ from the table's");
        reloadData();
        return false;
    }
    // Titles and heights are asked for again, since they may depend on the row's position.
    recomputeGeometry();
    layoutVisible();
    return true;
}

void TableView::setEditing(bool editing, bool animated) {
    // Must run before editing_ changes: endSwipe tells the delegate that a swipe has ended just
    // while the table is still outside editing mode.
    if (deleteConfirmation_) endSwipe();
    editing_ = editing;
    for (auto& [p, cell] : visible_) configureShownCell(*cell, p);
    for (auto& [p, cell] : visible_)
        if (cell->isEditing() != editing) cell->setEditing(editing, animated);
}

void TableView::cellTouchBegan(TableViewCell& cell) {
    // Uses the same permission as tapRow, so a row that cannot be selected does not light up under
    // the finger.
    if (editing_ ? !allowsSelectionDuringEditing_ : !allowsSelection_) return;
    if (cell.selectionStyle() != TableViewCellSelectionStyle::None) cell.setHighlighted(true, false);
}

void TableView::cellTouchEnded(TableViewCell& cell) {
    cell.setHighlighted(false, false);
    // The cell's row is looked up at the moment of release, so a cell recycled during the touch
    // has no row and causes no tap.
    if (auto p = indexPathForCell(&cell)) tapRow(*p);
}

void TableView::cellTouchCancelled(TableViewCell& cell) { cell.setHighlighted(false, false); }

}  // namespace platform
