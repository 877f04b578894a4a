/*
 * Fills a popover with the groups of one list type, sized to its contents, and posts a
 * notification for the row picked. reloadGroup loads the sections into lists_, and the table
 * callbacks and the popover's size read them from there through lists(), which loads on first use.
 * Row heights and header heights come from one function each, so the size asked for and the table
 * agree. A pick is posted for the task or the notebook side by scope, and then the delegate closes
 * the popover.
 */
#include "screens/tasklists/GroupListPopoverController.hpp"

#include <algorithm>

#include "lists/ListItemNotifications.hpp"
#include "lists/ListSelectionProperties.hpp"
#include "lists/SavedSearch.hpp"
#include "lists/TaskGroupLists.hpp"
#include "platform/Font.hpp"
#include "platform/NotificationCenter.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "services/PZLocationManager.hpp"
#include "shell/PZDevice.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "shell/ShellNotifications.hpp"
#include "store/Notebook.hpp"
#include "ui/PZStyle.hpp"

using platform::IndexPath;
using platform::Rect;

namespace {

constexpr const char* kPopoverFile = "GroupListPopover";
constexpr const char* kCellFile = "GroupListPopoverTableCell";
constexpr const char* kHeaderFile = "GroupListSectionHeaderView";

constexpr double kIconX = 6, kIconSize = 21;
constexpr double kTitleX = 33;
constexpr double kBadgeWidth = 29, kBadgeHeight = 20;
constexpr double kHelpFontSize = 11;
constexpr double kHelpTextLimit = 1000;

platform::Font helpFont() { return platform::Font::withName("ArialMT", kHelpFontSize); }

// The interface files of the popover, its row and its section header.
void registerInterfaceFiles() {
    // Each builder is registered only while no file of its name exists, so this can be called
    // again before a load, as loadView and the cell and header methods do.
    if (!platform::InterfaceFile::exists(kPopoverFile))
        platform::InterfaceFile::registerBuilder(kPopoverFile, [](platform::Object* owner) {
            auto table = std::make_shared<platform::TableView>(Rect(0, 0, GroupListPopoverController::kWidth, 400));
            table->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
            // Loading works through the owner: a popover list gets the table as its view and
            // through setTable, which also makes it the data source and delegate. For another
            // owner the table is only returned.
            if (auto* list = dynamic_cast<GroupListPopoverController*>(owner)) {
                list->setView(table);
                list->setTable(table);
            }
            return std::vector<std::shared_ptr<platform::Object>>{table};
        });
    if (!platform::InterfaceFile::exists(kCellFile))
        platform::InterfaceFile::registerBuilder(kCellFile, [](platform::Object*) {
            return std::vector<std::shared_ptr<platform::Object>>{std::make_shared<GroupListPopoverTableCell>()};
        });
    if (!platform::InterfaceFile::exists(kHeaderFile))
        platform::InterfaceFile::registerBuilder(kHeaderFile, [](platform::Object*) {
            return std::vector<std::shared_ptr<platform::Object>>{std::make_shared<GroupListSectionHeaderView>()};
        });
}

}  // namespace

// --- the section header ----------------------------------------------------------------------

GroupListSectionHeaderView::GroupListSectionHeaderView()
    : platform::View(Rect(0, 0, GroupListPopoverController::kWidth, kHeight)),
      title_(std::make_shared<platform::Label>(Rect(10, 2, GroupListPopoverController::kWidth - 20, kHeight - 4))) {
    setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    setBackgroundColor(PZStyle::pzStyle().tableDividerBackgroundColor());
    title_->setFont(platform::Font::boldSystemFont(12));
    title_->setTextColor(PZStyle::pzStyle().tableDividerTextColor());
    title_->setBackgroundColor(std::nullopt);
    title_->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    addSubview(title_);
}

// --- the row ---------------------------------------------------------------------------------

GroupListPopoverTableCell::GroupListPopoverTableCell()
    : platform::TableViewCell(platform::TableViewCellStyle::Default, kReuseIdentifier),
      icon_(std::make_shared<platform::ImageView>(
          Rect(kIconX, (kRowHeight - kIconSize) / 2, kIconSize, kIconSize))),
      title_(std::make_shared<platform::Label>(Rect(kTitleX, 6, kNarrowestWidth - kTitleX - 32, kRowHeight - 12))),
      badgeHolder_(std::make_shared<platform::View>(
          Rect(kNarrowestWidth - 30 - kBadgeWidth, (kRowHeight - kBadgeHeight) / 2, kBadgeWidth, kBadgeHeight))),
      countBadge_(std::make_shared<PZCountBadge>()) {
    // The cell and its content view start at the width the subviews' frames were worked out for,
    // so autoresizing later stretches them from a matching size.
    setFrame(Rect(0, 0, kNarrowestWidth, kRowHeight));
    contentView().setFrame(Rect(0, 0, kNarrowestWidth, kRowHeight));
    title_->setFont(platform::Font::boldSystemFont(15));
    title_->setBackgroundColor(std::nullopt);
    contentView().addSubview(icon_);
    contentView().addSubview(title_);
    // The flexible left margin keeps the badge 30 points from the right edge as the row widens,
    // and with interaction off, a touch on the badge goes to the row.
    badgeHolder_->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin);
    badgeHolder_->setUserInteractionEnabled(false);
    badgeHolder_->addSubview(countBadge_->view());
    contentView().addSubview(badgeHolder_);
    setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
}

GroupListPopoverTableCell::~GroupListPopoverTableCell() { countBadge_->setAutomaticUpdates(false); }

// A saved-search row with group id 0 is a line of help text, not a search: it is measured, drawn
// and, on a tap, handled apart.
bool GroupListPopoverTableCell::isSearchesHelpRow(const PZItemDescriptor& item) {
    return item.displayListType() == PZListTypeSavedSearch && item.groupID() == 0;
}

// Ordinary rows have one fixed height. Help text is measured at the given width, but at no less
// than kNarrowestWidth, and gets 4 points of padding: text 42 high gives a row of 46, and a
// missing title a row of 4.
double GroupListPopoverTableCell::cellHeightForItemDescriptor(const PZItemDescriptor& item, double width) {
    if (!isSearchesHelpRow(item)) return kRowHeight;
    if (!item.title()) return 4;
    const double within = std::max(width, kNarrowestWidth);
    return platform::TextMeasure::sizeWithFont(*item.title(), helpFont(), platform::Size{within, kHelpTextLimit}).height +
           4;
}

void GroupListPopoverTableCell::setItemDescriptor(const PZItemDescriptor& item) {
    // The list's row is given this cell in tableViewCellForRowAtIndexPath, so a full copy could
    // make the cell own itself; withoutOwners leaves that out.
    item_ = item.withoutOwners();
    populateFields();
}

void GroupListPopoverTableCell::populateFields() {
    if (!item_) return;
    const PZItemDescriptor& item = *item_;
    const double width = contentView().bounds().width();
    const double height = contentView().bounds().height();
    if (!isSearchesHelpRow(item)) {
        // Cells are reused, so each branch sets everything the other one changes: badge,
        // accessory, font, line count and break mode.
        countBadge_->setDescriptor(item);
        badgeHolder_->setHidden(false);
        setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
        title_->setFont(platform::Font::boldSystemFont(15));
        title_->setNumberOfLines(1);
        title_->setLineBreakMode(platform::LineBreakMode::TruncateTail);
        const Rect f = title_->frame();
        // The badge gets its descriptor before its width is read. With a width of 320, a title at
        // 33 and a badge 29 wide, 320 - 33 - 29 - 32 leaves 226 for the title; a very narrow row
        // gives 0, not a negative width.
        title_->setFrame(Rect(f.x(), 6, std::max(0.0, width - f.x() - countBadge_->width() - 32), kRowHeight - 12));
        PZBadgeCountManager::sharedObject().recalculateBadgeCounts();
    } else {
        countBadge_->clearDescriptor();
        badgeHolder_->setHidden(true);
        setAccessoryType(platform::TableViewCellAccessoryType::None);
        const Rect f = title_->frame();
        // Leaves 3 points above and below: a row 46 high gives a title of 40 placed at 3. For a
        // missing title's row of 4 the clamp gives a height of 0.
        const double titleHeight = std::max(0.0, height - 6);
        title_->setFrame(Rect(f.x(), (height - titleHeight) / 2, std::max(0.0, width - f.x()), titleHeight));
        title_->setFont(helpFont());
        title_->setNumberOfLines(0);
        title_->setLineBreakMode(platform::LineBreakMode::WordWrap);
    }
    icon_->setImage(PZStyle::pzStyle().displayListIconForType(item.displayListType(), 0));
    title_->setText(item.title().value_or(""));
    setAccessibilityLabel(title_->text() + "," + countBadge_->badgeAccessibilityLabel());
}

// --- the popover list ------------------------------------------------------------------------

GroupListPopoverController::GroupListPopoverController(std::int32_t typeOfList, std::int32_t scope)
    : platform::ViewController(kPopoverFile), typeOfList_(typeOfList), scope_(scope) {}

// The table was given this list as its data source and delegate and may outlive it, so both are
// cleared. The sync observer captures a bare this and has to go as well.
GroupListPopoverController::~GroupListPopoverController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (table_) {
        table_->setDataSource(nullptr);
        table_->setDelegate(nullptr);
    }
}

std::shared_ptr<GroupListPopoverController> GroupListPopoverController::groupListPopoverControllerWithType(
    std::int32_t typeOfList, std::int32_t scope) {
    auto list = std::make_shared<GroupListPopoverController>(typeOfList, scope);
    if (typeOfList == PZListTypeLocation) PZLocationManager::sharedLocation().updateCurrentLocation();
    return list;
}

void GroupListPopoverController::setTable(std::shared_ptr<platform::TableView> table) {
    table_ = std::move(table);
    if (!table_) return;
    table_->setDataSource(this);
    table_->setDelegate(this);
}

void GroupListPopoverController::loadView() {
    registerInterfaceFiles();
    platform::ViewController::loadView();
    // The interface file normally sets the table through its owner. If it did not, one is made
    // here, so viewDidLoad and viewWillAppear can use table_ without a check.
    if (!table_) {
        auto table = std::make_shared<platform::TableView>(Rect(0, 0, kWidth, 400));
        setView(table);
        setTable(table);
    }
}

void GroupListPopoverController::viewDidLoad() {
    reloadGroup();
    const PZStyle& style = PZStyle::pzStyle();
    table_->setSeparatorColor(style.iPadGroupNavigatorPopoverSeparatorColor());
    table_->setBackgroundColor(style.popoverBackgroundColor());
    table_->setAccessibilityLabel(PZLocalization::localizedString("iPad Navigation"));
}

void GroupListPopoverController::viewWillAppear(bool animated) {
    if (PZDevice::systemVersion() > 59999) {
        // The rows' badges are not screens of the popover's own: tell them.
        std::vector<platform::View*> pending{view().get()};
        // Walks the whole view tree with a stack of its own: a view is taken off, its controller
        // is told if it is a badge, and its subviews are put on. A view without a badge controller
        // fails the cast and is just passed through.
        while (!pending.empty()) {
            platform::View* v = pending.back();
            pending.pop_back();
            if (auto* badge = dynamic_cast<PZCountBadge*>(v->viewController())) badge->viewWillAppear(animated);
            for (const auto& sub : v->subviews()) pending.push_back(sub.get());
        }
    }
    // This runs at each showing, and the flag keeps it to one observer; more would each reload the
    // list after a sync. The observer stays while the popover is hidden and is removed in the
    // destructor.
    if (!observingSync_) {
        observingSync_ = true;
        platform::NotificationCenter::defaultCenter().addObserver(
            NotificationSyncDone, nullptr, [this](const platform::Notification&) { reloadGroup(); }, this);
    }
    reloadGroup();
    if (auto selected = table_->indexPathForSelectedRow()) table_->deselectRowAtIndexPath(*selected, animated);
}

bool GroupListPopoverController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    return o == platform::InterfaceOrientation::Portrait;
}

void GroupListPopoverController::reloadGroup() {
    // This stays unset for a scope or type not handled below, which is different from an empty
    // result: unset keeps the earlier lists_, empty replaces them.
    std::optional<std::vector<std::vector<PZItemDescriptor>>> loaded;
    if (scope_ == 0) {
        if (typeOfList_ == PZListTypeSavedSearch) {
            loaded = SavedSearch::savedSearchDisplayItemsList();
        } else {
            ListSelectionProperties p =
                ListSelectionProperties::selectionProperties(typeOfList_, 0, PZPrefs::usingSubtasks());
            loaded = TaskGroupLists::groupListWithSelectionProperties(p);
        }
    } else if (scope_ == 1) {
        if (typeOfList_ == PZListTypeRecentNotes) loaded = Notebook::recentItemsList();
        else if (typeOfList_ == PZListTypeNotebookFolder) loaded = Notebook::notebookFoldersDisplayItemsList(false);
    }
    if (loaded) {
        // lists_ is replaced before reloadData, so the table's questions are answered from the new
        // rows. Pointers and references got earlier from lists() or rowAt() no longer hold after
        // this.
        lists_ = std::move(loaded);
        listCount_ = 0;
        for (const auto& section : *lists_) listCount_ += static_cast<std::int32_t>(section.size());
    }
    if (table_) table_->reloadData();
}

// Loads on first use, so sizes can be asked before the view loads. If nothing could be loaded an
// empty list is stored, so the caller gets a valid reference; its contents change at the next
// reload.
std::vector<std::vector<PZItemDescriptor>>& GroupListPopoverController::lists() {
    if (!lists_) reloadGroup();
    if (!lists_) lists_.emplace();
    return *lists_;
}

// Null for a path outside the lists, such as one for a row that a reload has removed. The pointer
// goes into lists_ and must not be kept over a reload.
const PZItemDescriptor* GroupListPopoverController::rowAt(IndexPath path) {
    auto& sections = lists();
    if (path.section < 0 || path.section >= static_cast<int>(sections.size())) return nullptr;
    const auto& rows = sections[static_cast<std::size_t>(path.section)];
    if (path.row < 0 || path.row >= static_cast<int>(rows.size())) return nullptr;
    return &rows[static_cast<std::size_t>(path.row)];
}

double GroupListPopoverController::tableWidth() const { return table_ ? table_->bounds().width() : kWidth; }

bool GroupListPopoverController::usesHeaders() {
    auto& sections = lists();
    // Headers need at least two sections and a first one with rows: sizes {2, 4} get them, {0, 4}
    // and {6} do not.
    return sections.size() >= 2 && !sections[0].empty();
}

// An empty section has no header, and the first has one only for goals. With sizes {2, 0, 3},
// goals get kHeight, 0 and kHeight; another type gets 0, 0 and kHeight.
double GroupListPopoverController::headerHeight(int section) {
    auto& sections = lists();
    if (!usesHeaders() || section < 0 || section >= static_cast<int>(sections.size())) return 0;
    if (sections[static_cast<std::size_t>(section)].empty()) return 0;
    if (section == 0 && typeOfList_ != PZListTypeGoal) return 0;
    return GroupListSectionHeaderView::kHeight;
}

platform::Size GroupListPopoverController::contentSizeForViewInPopover() const {
    // The size is asked before the view loads: the contents are loaded then.
    auto& self = const_cast<GroupListPopoverController&>(*this);
    auto& sections = self.lists();
    // Adds up the same heights the table is given, so the popover fits its rows. For locations in
    // sections of 3 and 2 rows, that is five rows and one header.
    double height = 0;
    for (std::size_t s = 0; s < sections.size(); ++s) {
        height += self.headerHeight(static_cast<int>(s));
        for (const auto& row : sections[s])
            height += GroupListPopoverTableCell::cellHeightForItemDescriptor(row, tableWidth());
    }
    return platform::Size{kWidth, height};
}

int GroupListPopoverController::numberOfSectionsInTableView(platform::TableView&) {
    return static_cast<int>(lists().size());
}

int GroupListPopoverController::tableViewNumberOfRowsInSection(platform::TableView&, int section) {
    auto& sections = lists();
    if (section < 0 || section >= static_cast<int>(sections.size())) return 0;
    return static_cast<int>(sections[static_cast<std::size_t>(section)].size());
}

platform::TableViewCellRef GroupListPopoverController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                                      IndexPath path) {
    // A cell comes from the reuse queue, else from the interface file, else is made directly, so
    // there is one to return even for a path outside the lists; in that case it is returned
    // without being filled.
    auto cell = std::dynamic_pointer_cast<GroupListPopoverTableCell>(
        table.dequeueReusableCellWithIdentifier(GroupListPopoverTableCell::kReuseIdentifier));
    if (!cell) {
        registerInterfaceFiles();
        cell = platform::InterfaceFile::loadFirst<GroupListPopoverTableCell>(kCellFile, this);
    }
    if (!cell) cell = std::make_shared<GroupListPopoverTableCell>();
    auto& sections = lists();
    if (path.section < 0 || path.section >= static_cast<int>(sections.size())) return cell;
    auto& rows = sections[static_cast<std::size_t>(path.section)];
    if (path.row < 0 || path.row >= static_cast<int>(rows.size())) return cell;
    PZItemDescriptor& row = rows[static_cast<std::size_t>(path.row)];
    row.setCell(cell);
    cell->title()->setNumberOfLines(1);
    cell->title()->setLineBreakMode(platform::LineBreakMode::TruncateTail);
    const double height = GroupListPopoverTableCell::cellHeightForItemDescriptor(row, tableWidth());
    // The frames come before setItemDescriptor, because populateFields lays the title out by the
    // content view's bounds, and a reused cell may still have another row's size.
    cell->setFrame(Rect(0, 0, tableWidth(), height));
    cell->contentView().setFrame(Rect(0, 0, tableWidth(), height));
    cell->setItemDescriptor(row);
    return cell;
}

std::optional<double> GroupListPopoverController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                                   IndexPath path) {
    const PZItemDescriptor* row = rowAt(path);
    if (!row) return GroupListPopoverTableCell::kRowHeight;
    return GroupListPopoverTableCell::cellHeightForItemDescriptor(*row, tableWidth());
}

std::optional<double> GroupListPopoverController::tableViewHeightForHeaderInSection(platform::TableView&,
                                                                                    int section) {
    return headerHeight(section);
}

std::shared_ptr<platform::View> GroupListPopoverController::tableViewViewForHeaderInSection(platform::TableView&,
                                                                                           int section) {
    if (headerHeight(section) <= 0) return nullptr;
    registerInterfaceFiles();
    auto header = platform::InterfaceFile::loadFirst<GroupListSectionHeaderView>(kHeaderFile, this);
    if (!header) return nullptr;
    if (typeOfList_ == PZListTypeGoal) {
        static const char* const kGoalHeaders[] = {"Lifelong Goals", "Long-term Goals", "Short-term Goals"};
        // There are titles for three goal levels, and the check keeps the index inside the array.
        // For other list types the title is not set here.
        if (section >= 0 && section < 3) header->title()->setText(PZLocalization::localizedString(kGoalHeaders[section]));
    }
    return header;
}

void GroupListPopoverController::tableViewDidSelectRowAtIndexPath(platform::TableView&, IndexPath path) {
    const PZItemDescriptor* picked = rowAt(path);
    if (!picked) return;
    // The post may reload this list: it is posted from a copy.
    const PZItemDescriptor row = picked->withoutOwners();
    // The scope picks the notification. A help row on the task side posts nothing, yet the popover
    // is still closed below. The delegate is told last, after the post, and may be null.
    if (scope_ == 1)
        ListItemNotifications::post(DisplayNotebookPageList, row);
    else if (scope_ == 0 && !GroupListPopoverTableCell::isSearchesHelpRow(row))
        ListItemNotifications::post(DisplayTaskList, row);
    if (delegate_) delegate_->dismissPopover();
}
