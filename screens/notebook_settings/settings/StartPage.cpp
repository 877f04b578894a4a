/*
 * Offers the start pages that suit the device and the fields in use, and stores the name of the
 * one chosen. groupList() runs the test of each kPages entry and puts the entry's name into the
 * row's descriptor. That name links row, preference and check mark: selecting stores it, and
 * selectRowMatchingValue() looks the row up by it.
 */
#include "screens/notebook_settings/settings/StartPage.hpp"

#include "platform/NotificationCenter.hpp"
#include "shell/PZDevice.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Tag.hpp"
#include "ui/PZStyle.hpp"

namespace {

// A null title lets groupList() pick one by device. The name is the stored value, so changing one
// orphans choices already saved. The test in present is asked again at each rebuild.
struct Page {
    const char* title;
    const char* name;
    int iconType;
    bool (*present)();
};

bool always() { return true; }
bool phone() { return !PZStyle::isTablet(); }
bool phoneFolder() { return phone() && PZPrefs::showFolder(); }
bool phoneContext() { return phone() && PZPrefs::showContext(); }
bool phoneGoal() { return phone() && PZPrefs::showGoal(); }
bool phoneLocation() { return phone() && PZPrefs::showLocation(); }
bool phoneDueDate() { return phone() && PZPrefs::showDueDate(); }
bool phonePriority() { return phone() && PZPrefs::showPriority(); }
bool phoneTag() { return phone() && PZPrefs::showTag(); }
bool phoneStatus() { return phone() && PZPrefs::showStatus(); }

// Rows appear in this order. Entries with a phone test are missing on a tablet, which leaves at
// most five there. The icon number 100 occurs twice, so the group id made from it does not
// identify a row.
const Page kPages[] = {
    {"Tasks Home", "TasksHome", 106, &phone},
    {"All Tasks", "TasksAllTasks", 100, &always},
    {"Hotlist", "TasksHotlist", 101, &PZPrefs::showHotlist},
    {"Starred Tasks", "TasksStarred", 12, &PZPrefs::showStar},
    {"Task Folders", "TasksFolders", 1, &phoneFolder},
    {"Contexts", "TasksContexts", 2, &phoneContext},
    {"Goals", "TasksGoals", 3, &phoneGoal},
    {"Locations", "TasksLocations", 15, &phoneLocation},
    {"Due Dates", "TasksDueDates", 5, &phoneDueDate},
    {"Priorities", "TasksPriorities", 9, &phonePriority},
    {"Tags", "TasksTags", 10, &phoneTag},
    {"Status", "TasksStatus", 11, &phoneStatus},
    {"Recent", "TasksRecent", 102, &phone},
    {"Wherever I Was Last Time", "WhereverIWas", 100, &always},
    {nullptr, "NotebookHomePage", 107, &always},
};

// Names the descriptor field that all three selection calls match on.
constexpr const char* kPageNameField = "startPageName";

}  // namespace

StartPage::StartPage(std::string nibName, std::string title, Groups groups)
    : PZTableViewController(std::move(nibName), std::move(title), std::move(groups)),
      SettingsPageState("SettingsStartPage") {}

// The observer holds a raw pointer to the page, so it must be gone before the page is.
StartPage::~StartPage() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

std::string StartPage::pageName() {
    std::string name = PZPrefs::startPageName().value_or("");
    // Changes only what is read; the preference keeps "TasksHome".
    if (PZStyle::isTablet() && name == "TasksHome") name = "TasksAllTasks";
    return name;
}

PZTableViewController::Groups StartPage::groupList() {
    auto group = std::make_shared<PZTableDataGroup>();
    for (const auto& page : kPages) {
        if (!page.present()) continue;
        const char* title = page.title ? page.title : (PZStyle::isTablet() ? "Notebook" : "Note Home");
        auto descriptor = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindSettingsRow, page.iconType,
                                                                           PZLocalization::localizedString(title));
        descriptor.setStartPageName(std::string(page.name));
        auto row = PZTableDataRow::pzTableViewRowWithTitle(
            *descriptor.title(), descriptor, PZStyle::pzStyle().displayListIconForType(page.iconType, 3));
        group->addRow(row);
    }
    return {group};
}

std::shared_ptr<StartPage> StartPage::startPageController() {
    auto page = SettingsPage::make<StartPage>("Start Page", groupList());
    page->setIdentifier("StartPage");
    page->setDelegate(static_cast<PZTableViewControllerDelegate*>(page.get()));
    page->setTableDataSource([] { return groupList(); });
    page->setAction(ActionStay);
    if (PZDevice::multitaskingIsSupported())
        page->setTableHeaderText(PZLocalization::localizedString(
            "The app will start on this page when first launched, or when idle in the background for 15 minutes."));
    page->selectRowMatchingValue(platform::Value(pageName()), kPageNameField, -1);
    // A shared pointer in the callback would keep the page alive, and the destructor that removes
    // the observer would not run.
    StartPage* raw = page.get();
    platform::NotificationCenter::defaultCenter().addObserver(
        NotificationSettingsChanged, nullptr, [raw](const platform::Notification&) { raw->reloadGroupsFromDataDelegate(); },
        raw);
    return page;
}

bool StartPage::pzTableViewControllerDidSelectRowWithData(PZTableViewController& screen, PZTableDataRow& row, bool) {
    if (screen.identifier() != "StartPage" || !row.itemDescriptor()) return false;
    const std::string name = row.itemDescriptor()->startPageName().value_or("");
    // Compared with the stored name, not pageName(): on a tablet with "TasksHome" stored, tapping
    // "All Tasks" still stores "TasksAllTasks".
    if (name == PZPrefs::startPageName().value_or("")) return false;
    PZPrefs::setStartPageName(name);
    selectRowMatchingValue(platform::Value(name), kPageNameField, -1);
    return true;
}

void StartPage::pzTableViewControllerShouldUpdateSelection(PZTableViewController&) {
    // Rows fresh from groupList() carry no check, so it is set from the stored page.
    selectRowMatchingValue(platform::Value(pageName()), kPageNameField, -1);
}
