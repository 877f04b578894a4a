#pragma once
// The user's settings and the small values the application remembers between
// launches, each under one fixed key of the standard user defaults. Class-level
// operations only; PZPrefs keeps no state of its own.
//
// Secrets never reach the user-defaults file: the account password and the
// session key live in the platform's secret store, and the passcode is kept
// there only as a salted PBKDF2 hash (ask isPasscodeSet / passcodeMatches).
//
// Text getters answer std::nullopt for "no value"; array getters answer an
// empty list where the stored array is missing, unless noted.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.hpp"
#include "platform/Value.hpp"

class Location;
class PZDate;
class PZRepeat;

// The map's last shown region.
struct PZMapRegion {
    double centerLatitude = 0;
    double centerLongitude = 0;
    double spanLatitudeDelta = 0;
    double spanLongitudeDelta = 0;
    bool operator==(const PZMapRegion&) const = default;
};

class PZPrefs {
public:
    PZPrefs() = delete;

    // ---- store-wide -------------------------------------------------------
    // Registers the bundle's "ApplicationDefaults.plist" as the defaults
    // layer. False when the file is refused (platform::Paths::openResource),
    // nothing registered; a missing or damaged file registers nothing too.
    static bool registerDefaults();
    // Writes pending changes to disk at once.
    static void save();
    // The same, false (with `error`) when they could not be written.
    static bool saveNow(platform::Error* error);
    // The seven sync stamps set to 0: the next sync fetches every kind whole.
    static void zeroSyncStamps();
    // Forgets everything tied to the service account (stamps, key, group
    // defaults), then runs the reset actions.
    static void resetPreferences();
    // Adds work that forgetting the account also does in a layer above the
    // preferences (the recently used groups empty their stacks); the actions
    // run in the order added.
    static void addResetAction(std::function<void()> action);
    // Removes every stored value; registered defaults stay.
    static void clearPreferences();
    // Stores every entry of the bundle property list `name`.plist.
    static void loadPrefsFromFile(const std::string& name);
    // The locale code of the system's first preferred language ("AppleLanguages").
    static std::string currentLanguageLocale();
    // The bundle's "CFBundleShortVersionString".
    static std::string applicationVersion();
    // "%@ (%@)" of "CFBundleShortVersionString" and "CFBundleVersion".
    static std::string applicationVersionString();
    // The bundle's "CFBundleVersion".
    static std::string applicationBuildVersion();

    // ---- upgrades ------------------------------------------------------------
    static void convertToNewDisplayOrderPreference();
    static void convertToNewStartPagePreference();
    static void upgradeStartPageForiPad();
    static void convertToNewAlarmPreference();
    // Replaces a "LocationInsideRadius" of exactly 1000 by 1609 when the
    // interface locale does not use the metric system.
    static void upgradeLocationInsideRadius();

    // ---- account and service key ----------------------------------------------
    static std::optional<std::string> loginEmail();
    static void setLoginEmail(const std::string& v);
    static void loginEmailRemove();
    // Kept in the secret store, never in the user-defaults file. The
    // secret's writers answer false, with `error` when given, when the store
    // could not be written; it then keeps what it held.
    static std::optional<std::string> loginPassword();
    static bool setLoginPassword(const std::string& v, platform::Error* error = nullptr);
    static bool loginPasswordRemove(platform::Error* error = nullptr);
    static std::optional<std::string> loginUserid();
    static void setLoginUserid(const std::string& v);
    static void loginUseridRemove();
    // A user id longer than one character is stored.
    static bool isLoginValid();
    // Kept in the secret store, never in the user-defaults file (its writers as the password's).
    static std::optional<std::string> apiKey();
    static bool setAPIKey(const std::string& v, platform::Error* error = nullptr);
    static bool apiKeyRemove(platform::Error* error = nullptr);
    // At a launch: the secrets of a login the settings no longer name go
    // (the password and key without an e-mail, the key without a user id),
    // as a process ended between an account step's write of the settings
    // and of the secrets leaves them; so no secret outlives its login. One
    // the secret store keeps is tried again at the next launch.
    static void forgetSecretsOfNoLogin();
    static long apiKeyExpires();
    static void setAPIKeyExpires(long v);
    static void apiKeyExpiresRemove();
    static long apiServerOffsetTimezone();
    static void setAPIServerOffsetTimezone(long v);
    static bool usingAlarms();
    static void setUsingAlarms(bool v);
    static void usingAlarmsRemove();
    static bool usingSubtasks();
    static void setUsingSubtasks(bool v);
    static void usingSubtasksRemove();
    static bool manualSorting();
    static void setManualSorting(bool v);
    static void manualSortingRemove();
    // A user's display name to the user's id.
    static std::optional<platform::Dictionary> listOfAssignableUsers();
    static void setListOfAssignableUsers(const platform::Dictionary& v);

    // ---- sync stamps and settings -------------------------------------------------
    static long lastFolderEdit();
    static void setLastFolderEdit(long v);
    static long lastContextEdit();
    static void setLastContextEdit(long v);
    static long lastGoalEdit();
    static void setLastGoalEdit(long v);
    static long lastLocationEdit();
    static void setLastLocationEdit(long v);
    static long lastAddEdit();
    static void setLastaddedit(long v);
    static long lastDelete();
    static void setLastDelete(long v);
    static long lastNotebook();
    static void setLastNotebook(long v);
    static std::optional<std::string> lastSync();
    static void setLastSync(const std::string& v);
    static void lastSyncRemove();
    static long lastSyncTime();
    static void setLastSyncTime(long v);
    static long startupSyncType();
    static void setStartupSyncType(long v);
    static bool syncOnEditType();
    static void setSyncOnEditType(bool v);
    static bool shouldSyncTimezone();
    static void setShouldSyncTimezone(bool v);
    static bool suppressRepeatedTasks();
    static void setSuppressRepeatedTasks(bool v);
    static bool version217FullSync();
    static void setVersion217FullSync(bool v);

    // ---- launches, quitting, statistics ---------------------------------------------
    static bool returnVisitor();
    static void setReturnVisitor(bool v);
    static std::optional<platform::Date> firstLaunch();
    // Stores the current date only when none is stored.
    static void setFirstLaunch();
    static long numberOfLaunches();
    static void incrementNumberOfLaunches();
    static bool didPromptUserForRating();
    static void setPromptUserForRating();
    static long quitTime();
    static void setQuitTime(long v);
    static bool quitNormally();
    static void setQuitNormally(bool v);
    static std::optional<platform::Date> nextSendStatisticsDate();
    static void setNextSendStatisticsDate(platform::Date v);
    // Stores now + 604800 s and saves.
    static void calculateAndSaveNextSendStatisticsDate();
    static double aboutSlider();
    static void setAboutSlider(double v);
    static std::optional<std::string> applicationUniqueID();
    static void setApplicationUniqueID(const std::string& v);
    static long lastTab();
    static void setLastTab(long v);

    // ---- task fields -------------------------------------------------------------------
    // The signed field list: every field type once in display order, hidden ones negated.
    static std::vector<long> fieldOrderArray();
    static void setFieldDisplayOrder(const std::vector<long>& order);
    static std::vector<long> setDefaultFieldOrder();
    static std::vector<long> defaultFieldOrder();
    // The entry at index, 0 outside the list.
    static long displayFieldAtIndex(long index);
    // Calls block with each leading non-negative entry, stopping at the first negative one.
    static void enumerateVisibleFieldsUsingBlock(const std::function<void(long fieldType)>& block);
    // Whether the stored "FieldOrder" holds +fieldType (NO without a stored list).
    static bool showPreferenceForFieldType(long fieldType);
    static bool showTimer();
    static void setShowTimer(bool v);
    static void setShowAlarm(bool v);
    static bool showFolder();
    static bool showContext();
    static bool showGoal();
    static bool showStartDate();
    static bool showDueDate();
    static bool showDueTime();
    static bool showRepeat();
    static bool showLength();
    static bool showPriority();
    static bool showTag();
    static bool showStatus();
    static bool showStar();
    static bool showStartTime();
    static bool showAlarm();
    static bool showLocation();
    static bool showHotlist();
    // Legacy display slots "field%d".
    static long firstDisplayedField();
    static void setFirstDisplayedField(long v);
    static long secondDisplayedField();
    static void setSecondDisplayedField(long v);
    static long thirdDisplayedField();
    static void setThirdDisplayedField(long v);
    static long forthDisplayedField();
    static void setForthDisplayedField(long v);
    static long fifthDisplayedField();
    static void setFifthDisplayedField(long v);
    static long displayedFieldForIndex(long index);
    static void setDisplayedFieldForIndex(long index, long value);
    static std::vector<long> fieldDisplayOrderArray();

    // ---- home screens ----------------------------------------------------------------------
    static std::optional<platform::Array> homeExpandedFields();
    static void setHomeExpandedFields(const platform::Array& v);
    static std::optional<platform::Array> notebookExpandedFields();
    static void setNotebookExpandedFields(const platform::Array& v);
    static double contentOffsetForHomeScreen();
    static void setContentOffsetForHomeScreen(double v);
    static double contentOffsetForNotebookScreen();
    static void setContentOffsetForNotebookScreen(double v);

    // ---- task sorting ----------------------------------------------------------------------
    static long sortFieldFirst();
    static void setSortFieldFirst(long v);
    static long sortFieldSecond();
    static void setSortFieldSecond(long v);
    static long sortFieldThird();
    static void setSortFieldThird(long v);
    static long sortFieldFirstDirection();
    static long sortFieldSecondDirection();
    static long sortFieldThirdDirection();
    static long sortFieldManualDirection();
    static void setSortFieldFirstDirection(long direction, long field);
    static void setSortFieldSecondDirection(long direction, long field);
    static void setSortFieldThirdDirection(long direction, long field);
    static void sortFieldFirstInvertDirection();
    static void sortFieldSecondInvertDirection();
    static void sortFieldThirdInvertDirection();
    static void sortFieldManualInvertDirection();
    // The three-row direction table ("-1", "1" or "0" per sort code 0-21);
    // the built-in table when the stored one has another shape.
    static std::vector<std::vector<std::string>> getDirectionsArray();
    static std::vector<std::vector<std::string>> defaultDirectionsArray();

    // ---- notebook sorting --------------------------------------------------------------------
    static long noteSortPreference();
    static void setNoteSortPreference(long v);
    static std::vector<std::string> getNotebookDirectionsArray();
    static long notebookSortDirection();
    static void setNotebookSortDirection(long direction);
    static void sortNotebookInvertDirection();

    // ---- filters (setters write only a changed value) -------------------------------------------
    static bool shouldDisableFilters();
    static void setShouldDisableFilters(bool v);
    static bool shouldDisableContextFilter();
    static void setShouldDisableContextFilter(bool v);
    static bool shouldDisableTagsFilter();
    static void setShouldDisableTagsFilter(bool v);
    static long hideMonths();
    static void setHideMonths(long v);
    static long shouldFilterCompleted();
    static void setShouldFilterCompleted(long v);
    static bool shouldFilterNegative();
    static void setShouldFilterNegative(bool v);
    static bool shouldFilterDeferred();
    static void setShouldFilterDeferred(bool v);
    static bool shouldFilterSubtasks();
    static void setShouldFilterSubtasks(bool v);
    static bool shouldFilterFutureTasks();
    static void setShouldFilterFutureTasks(bool v);
    static std::vector<std::string> contextNamesToFilter();
    static void setContextNamesToFilter(const std::vector<std::string>& ids);
    static std::vector<std::string> tagNamesToFilter();
    static void setTagNamesToFilter(const std::vector<std::string>& titles);
    static bool contextFilterOpen();
    static void setContextFilterOpen(bool v);
    static bool tagFilterOpen();
    static void setTagFilterOpen(bool v);
    static long filterTab();
    static void setFilterTab(long v);

    // ---- hotlist ---------------------------------------------------------------------------------
    static long hotlistPriority();
    static void setHotlistPriority(long v);
    static long hotlistDueDate();
    static void setHotlistDueDate(long v);
    static long hotlistStar();
    static void setHotlistStar(long v);
    static long hotlistStatus();
    static void setHotlistStatus(long v);
    static long hotlistOverride();
    static void setHotlistOverride(long v);

    // ---- other list display --------------------------------------------------------------------------
    static bool folderManualSorting();
    static void setFolderManualSorting(bool v);
    static bool biggerFonts();
    static void setbiggerFonts(bool v);
    static bool dualBadges();
    static void setdualBadges(bool v);
    static bool multiline();
    static void setMultiline(bool v);
    static bool moreDetails();
    static void setmoreDetails(bool v);
    static bool lockRotation();
    static void setLockRotation(bool v);
    static bool wideLists();
    static void setWideLists(bool v);
    static bool useDividers();  // always YES
    static void setUseDividers(bool v);
    static bool keepListSorted();  // always NO
    static void setKeepListSorted(bool v);
    static long todoListHeaderLastPosition();
    static void setTodoListHeaderLastPosition(long v);
    static bool seenTaskList();
    static void setSeenTaskList(bool v);
    static bool seenHotlist();
    static void setSeenHotlist(bool v);
    static std::vector<std::string> searchHistory();
    static void setSearchHistory(const std::vector<std::string>& v);
    static void addSearchString(const std::string& text);

    // ---- new-task defaults ("default%di" / "default%ds") ------------------------------------------------
    static long defaultFolder();
    static void setDefaultFolder(long v);
    static long defaultContext();
    static void setDefaultContext(long v);
    static long defaultGoal();
    static void setDefaultGoal(long v);
    static long defaultStartDate();
    static void setDefaultStartDate(long v);
    static long defaultDueDate();
    static void setDefaultDueDate(long v);
    static long defaultDueTime();
    static void setDefaultDueTime(long v);
    static long defaultRepeatValue();
    static void setDefaultRepeatValue(long v);
    static std::optional<std::string> defaultRepeatString();
    static void setDefaultRepeatString(const std::string& v);
    static long defaultLength();
    static void setDefaultLength(long v);
    static long defaultPriority();
    static void setDefaultPriority(long v);
    static std::optional<std::string> defaultTag();
    static void setDefaultTag(const std::string& v);
    static long defaultStatus();
    static void setDefaultStatus(long v);
    static long defaultStar();
    static void setDefaultStar(long v);
    static long defaultStartTime();
    static void setDefaultStartTime(long v);
    static long defaultAlarm();
    static void setDefaultAlarm(long v);
    static long defaultLocation();
    static void setDefaultLocation(long v);
    // Date values of "default6i" and "default13i" (seconds), and the repeat rule of "default7s".
    static PZDate defaultPZDueTime();
    static PZDate defaultPZStartTime();
    static PZRepeat defaultPZRepeat();
    // -1 for the text-valued types 7 and 10, else the integer "default<type>i".
    static long defaultForFieldType(long fieldType);
    static void setDefaultForFieldType(long fieldType, long value);

    // ---- alarms, sounds, badge -------------------------------------------------------------------------
    static long alertType();
    static void setAlertType(long v);
    static std::optional<std::string> alertSound();
    static void setAlertSound(const std::string& v);
    static std::optional<std::string> locationAlertSound();
    static void setLocationAlertSound(const std::string& v);
    static long badgeField();
    static void setBadgeField(long v);
    static bool remoteBadges();
    static void setRemoteBadges(bool v);

    // ---- location ------------------------------------------------------------------------------------------
    static bool shouldGenerateLocationAlerts();
    static void setShouldGenerateLocationAlerts(bool v);
    static bool useLocationManager();
    static void setUseLocationManager(bool v);
    // Location archives (defined with the Location record's archiving).
    static std::shared_ptr<Location> manualLocation();
    static void setManualLocation(const Location& v);
    static std::shared_ptr<Location> lastKnownLocation();
    static void setLastKnownLocation(const Location& v);
    static double locationInsideRadius();
    static void setLocationInsideRadius(double v);
    static double locationSensitivity();
    static void setLocationSensitivity(double v);
    static bool useRegionMonitoring();
    static void setUseRegionMonitoring(bool v);
    static PZMapRegion lastMapDisplayRegion();
    static void setLastMapDisplayRegion(const PZMapRegion& region);
    static long mapView();
    static void setMapView(long v);

    // ---- passcode lock ---------------------------------------------------------------------------------------
    // The passcode itself is never stored: only a salted PBKDF2 hash in the secret store.
    static bool isPasscodeSet();
    // Constant-time comparison of the code's hash with the stored one; NO without a passcode.
    static bool passcodeMatches(const std::string& code);
    // An empty code turns the passcode off (removes it). False, with `error`
    // when given, when the secret store could not be written: the passcode
    // kept before (or none) stays, now and at the next launch.
    static bool setPasscode(const std::string& code, platform::Error* error = nullptr);
    static bool passcodeRemove(platform::Error* error = nullptr);
    static double passcodeTimeout();
    static void setPasscodeTimeout(double seconds);
    static std::optional<platform::Date> lastSuccessfulAuthentication();
    // Saves the store right after writing.
    static void setLastSuccessfulAuthentication(platform::Date v);
    static std::optional<std::string> passcodeTimeoutNameForDuration(double seconds, bool abbreviated);
    static std::optional<std::string> passcodeTimeoutDescription(bool abbreviated);

    // ---- start page ------------------------------------------------------------------------------------------
    static std::optional<std::string> startPageName();
    static void setStartPageName(const std::string& v);
    static bool startPageIsHome();
    static bool startPageIsAllTasks();
    static bool startPageIsHotlist();
    static bool startPageIsStarred();
    static bool startPageIsFolders();
    static bool startPageIsContexts();
    static bool startPageIsGoals();
    static bool startPageIsLocations();
    static bool startPageIsDueDates();
    static bool startPageIsPriorities();
    static bool startPageIsTags();
    static bool startPageIsStatus();
    static bool startPageIsRecent();
    static bool startPageIsWhereIWas();
    static bool startPageIsNOTWhereIWas();
    static bool startPageIsNotebookHome();
    static bool startPageIsAddTask();
    static long startPageInteger();
    static bool startTabIsTasks();
    static bool startTabIsNotebook();
    static bool startTabIsSettings();

    // ---- other screen memories ---------------------------------------------------------------------------------
    static std::optional<std::string> userLanguage();
    static void setUserLanguage(const std::string& v);
    // The system's language again.
    static void userLanguageRemove();
    static std::optional<std::string> quickAddTaskTitle();
    static void setQuickAddTaskTitle(const std::string& v);
    static std::optional<std::string> quickAddNotebookTitle();
    static void setQuickAddNotebookTitle(const std::string& v);
    static bool lastUsedDatePickerWasCalendar();
    static void setLastUsedDatePickerWasCalendar(bool v);
    static long reminderType();
    static void setReminderType(long v);
    static std::optional<platform::Date> lastReminderImportDate();
    static void setLastReminderImportDateToNow();
    static bool deleteImportedReminders();
    static void setDeleteImportedReminders(bool v);

    // ---- older saved screen state -----------------------------------------------------------------------------
    static long savedStateDetails();
    static void setSavedStateDetails(long v);
    static long savedStateGroup();
    static void setSavedStateGroup(long v);
    static std::optional<std::string> savedStateGroupTxt();
    static void setSavedStateGroupTxt(const std::string& v);
    static void savedStateGroupTxtRemove();
    static long savedStateiPadDetails();
    static void setSavedStateiPadDetails(long v);
    static std::optional<std::string> savedStatePageName();
    static void setSavedStatePageName(const std::string& v);
    static long savedStateList();
    static void setSavedStateList(long v);
    static long savedStateNoteDetails();
    static void setSavedStateNoteDetails(long v);
    static long savedStateNoteList();
    static void setSavedStateNoteList(long v);
    static long savedStateSubList();
    static void setSavedStateSubList(long v);
    // An index path (section, row, ...), kept as a keyed archive.
    static std::optional<std::vector<long>> savedStateSettings();
    static void setSavedStateSettings(const std::vector<long>& indexPath);
};
