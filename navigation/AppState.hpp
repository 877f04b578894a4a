#pragma once
// Where the user was: at every exit the coordinator asks each screen of the
// selected tab's navigation stack for a StateItem and AppState archives the
// list under "RestoreStateArray"; at the next start (or return to the
// foreground) AppState loads it again and the coordinator and the screens
// consume it item by item, each pushing the next screen without animation
// until the list is empty. AppState also maps page names to list types.
//
// Process-wide, used on the main thread; its state sits behind one mutex so
// that a stray reader elsewhere never sees a half-changed stack.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.hpp"

namespace platform {
class ViewController;
}

// One saved screen.
class StateItem {
public:
    // Kinds of screen (`type`).
    enum Kind : std::int32_t {
        Page = 1,            // a list page named after its list type, or a settings page
        GroupList = 2,       // a group's task list, one tag's list, a notebook folder list
        TaskDetail = 3,      // the task details screen
        FieldEditor = 4,     // a field editor
        LocationMap = 5,     // the location map
        TasksHome = 6,       // the tasks home screen
        Notebook = 7,        // a notebook page, or the notebook screens
        SettingsRoot = 8,    // the settings root
    };
    // Added to the type of the screen shown in the tablet's detail pane.
    static constexpr std::int32_t kDetailMark = 0x80;

    static StateItem stateItem() { return StateItem(); }

    // The kind, without the detail mark (the stored value's low 6 bits).
    std::int32_t type() const { return type_ & 63; }
    // The stored value, detail mark included.
    std::int32_t rawType() const { return type_; }
    void setType(std::int32_t v) { type_ = v; }
    // The screen stood in the tablet's detail pane.
    bool isDetail() const { return type_ > 100; }
    const std::optional<std::string>& pageName() const { return pageName_; }
    void setPageName(std::optional<std::string> v) { pageName_ = std::move(v); }
    std::int32_t rowid() const { return rowid_; }
    void setRowid(std::int32_t v) { rowid_ = v; }
    std::int32_t fieldType() const { return fieldType_; }
    void setFieldType(std::int32_t v) { fieldType_ = v; }
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> v) { title_ = std::move(v); }

    // 0 for a page name beginning with "Tasks", 1 "Notebook", 2 "Settings", else 0.
    int tab() const;
    // AppState::listTypeForPageName of the page name.
    std::int32_t displayType() const;

    bool operator==(const StateItem&) const = default;

    // Keyed archiving: "type", "page_name", "rowid", "field_type", "title".
    static const char* archiveClassName() { return "StateItem"; }
    platform::Dictionary encodeWithCoder() const;
    // None when a field holds a value of the wrong kind.
    static std::optional<StateItem> initWithCoder(const platform::Dictionary& fields);

private:
    std::int32_t type_ = 0;
    std::optional<std::string> pageName_;
    std::int32_t rowid_ = 0;
    std::int32_t fieldType_ = 0;
    std::optional<std::string> title_;
};

// Screens that can be restored describe themselves.
class StateItemProtocol {
public:
    virtual ~StateItemProtocol() = default;
    virtual std::optional<StateItem> controllerState() = 0;
};

class AppState {
public:
    // The user-defaults key of the saved stack.
    static constexpr const char* kRestoreStateKey = "RestoreStateArray";

    // Created on first use (loading the saved stack), never destroyed.
    static AppState& sharedAppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // ---- saving ----
    // Archives the items of the stack's screens that describe themselves
    // (and of a describing modal screen over the last one), then the detail
    // pane's screen with the detail mark; stored, not saved to disk.
    void saveState(const std::vector<std::shared_ptr<platform::ViewController>>& screens,
                   platform::ViewController* detailController);
    // Stores empty data: nothing to restore.
    void saveEmptyState();

    // ---- loading and consuming ----
    // Reads the stored stack again (a readable, non-empty archive replaces the
    // stack; an unreadable one leaves nothing to restore) and starts restoring.
    void resetRestore();
    // Empties the stack; restoring ends.
    void clearRestore();
    // The next item, left in place; none (and restoring ends) when the stack is empty.
    std::optional<StateItem> lookAtNextRestoreState();
    // The next item, taken off; none when the stack is empty, which ends
    // restoring and turns animated pushes back on.
    std::optional<StateItem> popNextRestoreState();
    // With the stack empty, animated pushes come back on.
    void finishedRestoringView();
    // The start page is "WhereverIWas" and the stack holds only the tasks home screen.
    bool startWhereWasIsHomePage();
    // The items still to restore, first first.
    std::vector<StateItem> restoreStack() const;

    bool restoring() const;
    bool NOTRestoring() const { return !restoring(); }
    bool shouldAnimateControllerPushes() const;
    void setShouldAnimateControllerPushes(bool v);
    bool handlingLocalNotification() const;
    void setHandlingLocalNotification(bool v);

    // ---- page names ----
    // The list type (or settings page id) of a page name; 0 for any other name.
    static std::int32_t listTypeForPageName(const std::string& pageName);
    // The page name of a list type; none for any other type.
    static std::optional<std::string> pageNameForType(std::int32_t listType);

    // ---- items ----
    static StateItem stateItemWithType(std::int32_t type);
    static StateItem taskWithID(std::int32_t rowid);
    static StateItem pageForListType(std::int32_t listType);
    static StateItem groupListWithType(std::int32_t listType, std::int32_t groupID);
    static StateItem tagGroupWithTitle(const std::string& tag);
    static StateItem detailEditorForFieldType(std::int32_t fieldType);
    static StateItem locationForMapType(std::int32_t mapType, std::int32_t groupID, const std::string& title);
    static StateItem notebookFolderListWithID(std::int32_t rowid);
    static StateItem notebookPageWithID(std::int32_t rowid);
    static StateItem settingsPageWithName(const std::string& pageName);

    // As if the process had just started: the stored stack loaded, restoring,
    // pushes not animated, no notification being handled (tests).
    void reset();

private:
    AppState();
    void load();

    mutable std::mutex mutex_;
    std::vector<StateItem> restoreStack_;
    bool restoring_ = false;
    bool shouldAnimateControllerPushes_ = false;
    bool handlingLocalNotification_ = false;
};
