/*
 * Keeps note pages as records: it finds them, builds the rows that list them, checks and stamps
 * their fields, and writes, copies or deletes them. A setter first loads the stored row, then
 * compares, and only for a new value marks the column as modified. save() reads those marks to
 * decide whether the page needs a fresh modification time and an announcement, so it must look at
 * them before stamp() adds its own. Announcements are handed to afterCommit() and carry the page
 * itself, which the callback keeps alive. Folder name and PZDate values are caches over the stored
 * numbers and have to follow them.
 */
#include "store/Notebook.hpp"
#include "store/TaskTexts.hpp"

#include <typeinfo>

#include "lists/ObjectListTree.hpp"
#include "lists/PZSQL.hpp"
#include "platform/Clock.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/RunLoop.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/DBDatabase.hpp"
#include "store/Folder.hpp"
#include "store/PZErrors.hpp"
#include "store/StringSQL.hpp"
#include "store/Task.hpp"
#include "store/TextTools.hpp"
#include "sync/SyncBarController.hpp"
#include "values/PZValueText.hpp"

namespace {

// A missing table and a failed query both give an empty list, so callers cannot tell either from a
// query without matches.
std::vector<std::shared_ptr<Notebook>> pagesOf(DBTable* table, const std::string& sql) {
    if (!table) return {};
    return Notebook::cast(table->findBySQL(sql).value_or(std::vector<std::shared_ptr<DBModelObject>>{}));
}

std::vector<std::shared_ptr<Notebook>> pagesMatching(const std::string& condition) {
    DBTable* table = Notebook::recordTable();
    if (!table) return {};
    return Notebook::cast(table->find(condition).value_or(std::vector<std::shared_ptr<DBModelObject>>{}));
}

// Gives 0 when there is no table, the same as for no matching pages.
std::int32_t pageCount(const std::string& condition) {
    DBTable* table = Notebook::recordTable();
    return table ? static_cast<std::int32_t>(table->countWithConditions(condition)) : 0;
}

// The names come out in ascending order, as the set keeps them, not in the order the fields were
// changed.
platform::Value columnNames(const std::set<std::string>& columns) {
    platform::Array names;
    for (const auto& column : columns) names.emplace_back(column);
    return platform::Value(std::move(names));
}

PZItemDescriptor notebookListItem(std::int32_t groupID, const std::string& title, std::int32_t listType,
                                  std::int32_t totalCount) {
    PZItemDescriptor item = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, groupID, title, listType);
    item.setTotalCount(totalCount);
    return item;
}

}  // namespace

// Built once, on the first call. The folder and both dates are registered with their setters
// because these also maintain the cached folder name and PZDate values; note and isprivate are
// tied straight to their columns, and the two sorting values have no column at all.
const RecordClass& Notebook::recordClass() {
    static const RecordClass cls(
        "Notebook", &Group::recordClass(), [] { return std::make_shared<Notebook>(); },
        {
            RecordProperty::custom("folder", &Notebook::folder_, &Notebook::setFolder),
            RecordProperty::custom("dateadd", &Notebook::dateadd_, &Notebook::setDateadd),
            RecordProperty::custom("datemod", &Notebook::datemod_, &Notebook::setDatemod),
            RecordProperty::column("note", &Notebook::note_, "note"),
            RecordProperty::column("isprivate", &Notebook::isprivate_, "isprivate"),
            RecordProperty::transient("sortGroup1", &Notebook::sortGroup1_),
            RecordProperty::transient("group1SortValue", &Notebook::group1SortValue_),
        });
    return cls;
}

const std::set<std::string>& Notebook::dirtyPropertySet() {
    static const std::set<std::string> columns =
        columnSetAdding(Group::dirtyPropertySet(), {"folder", "dateadd", "datemod", "note", "isprivate"});
    return columns;
}

// These columns decide what save() treats as a real edit: a change to one of them renews datemod,
// marks the page dirty and leads to an announcement. A new column that should do the same has to
// be added here as well as to the record class.
const std::set<std::string>& Notebook::watchedPropertySet() {
    static const std::set<std::string> columns =
        columnSetAdding(Group::watchedPropertySet(), {"folder", "dateadd", "datemod", "note", "isprivate"});
    return columns;
}

// Lets the copy constructor load the source inside its initializer list, before anything is read
// from it.
const Notebook& Notebook::loaded(const Notebook& page) {
    page.loadIfNeeded();
    return page;
}

// The base class is initialized first, so loaded() has filled the source by the time the fields
// below are copied straight from its members. Without it, a page whose row was not read yet would
// pass on default values. A new member must be added to this list by hand or copies will lack it.
Notebook::Notebook(const Notebook& other)
    : GroupRecord<Notebook>(loaded(other)),
      ObjectListTreeItemDelegate(other),
      folder_(other.folder_),
      dateadd_(other.dateadd_),
      datemod_(other.datemod_),
      note_(other.note_),
      isprivate_(other.isprivate_),
      folderName_(other.folderName_),
      group1SortValue_(other.group1SortValue_),
      pzDateAdded_(other.pzDateAdded_),
      pzDateModified_(other.pzDateModified_) {}

// --- class-level finders ------------------------------------------------------------------

std::shared_ptr<Notebook> Notebook::emptyNotebook() { return emptyObject(); }

std::shared_ptr<Notebook> Notebook::findNotebookWithID(std::uint32_t rowid) { return findObjectWithID(rowid); }

std::shared_ptr<Notebook> Notebook::findNotebookWithPzid(std::uint32_t pzid) { return findObjectWithPZID(pzid); }

std::vector<std::shared_ptr<Notebook>> Notebook::findDirtyNotebooks() { return pagesMatching("dirty=1"); }

std::vector<std::shared_ptr<Notebook>> Notebook::findUnsyncedNotebooks() { return pagesMatching("pzid=0"); }

std::string Notebook::notebookPagesSQLForItemDescriptor(const PZItemDescriptor& item) {
    PZSQL builder = PZSQL::pzsql();
    builder.loadNotebookPropertiesForType(item.displayListTypeRaw(), item.groupID());
    return builder.sqlForNotebookPages();
}

std::vector<std::shared_ptr<Notebook>> Notebook::notebookPagesForItemDescriptor(const PZItemDescriptor& item) {
    return pagesOf(recordTable(), notebookPagesSQLForItemDescriptor(item));
}

// A negative folder number selects the list of all pages, while 0 and above select one folder, 0
// being the pages without a folder.
std::vector<std::shared_ptr<Notebook>> Notebook::notebookPagesMatchingFolderID(std::int32_t folderID,
                                                                              std::int32_t sortType) {
    PZSQL builder = PZSQL::pzsql();
    builder.loadNotebookPropertiesForType(folderID < 0 ? PZListTypeAllTasks : PZListTypeFolder, folderID);
    builder.properties().setSortFieldFirst(sortType);
    return pagesOf(recordTable(), builder.sqlForNotebookPages());
}

std::shared_ptr<ObjectListTree> Notebook::objectListTreeForItemDescriptor(const PZItemDescriptor& item) {
    // Loaded by the tree's own query, so that a reload right after it (the
    // screen's first appearance) takes the same rows without querying again.
    auto tree = ObjectListTree::objectListTreeWithType(ObjectListTreeTypeNotebookPages);
    PZSQL builder = PZSQL::pzsql();
    builder.loadTaskPropertiesForType(static_cast<std::int32_t>(PZPrefs::noteSortPreference()), item.groupID());
    tree->setProperties(builder.properties());
    tree->setListItem(item);
    // Comes last because the reload works from the properties and the list item set just before.
    tree->reloadList();
    return tree;
}

// Turns the flat, sorted result into sections by starting a new one wherever the folder differs
// from that of the page before. For pages in folders 4, 4, 7 the third page is at section 1, row
// 0. Pages of one folder must therefore be adjacent in the result; a folder that appears again
// later opens another section. A page that is not among the results gives no path.
std::optional<platform::IndexPath> Notebook::indexPathOfNotebookPageWithID(std::uint32_t rowid, std::int32_t folderID,
                                                                          std::int32_t sortType) {
    auto pages = notebookPagesMatchingFolderID(folderID, sortType);
    if (pages.empty()) return std::nullopt;
    std::int32_t section = 0, row = 0;
    std::int32_t reference = pages.front()->folder();
    for (const auto& page : pages) {
        if (page->folder() != reference) {
            ++section;
            row = 0;
            reference = page->folder();
        }
        if (page->rowid() == rowid) return platform::IndexPath::indexPathForRow(row, section);
        ++row;
    }
    return std::nullopt;
}

// The row is the page's position among all pages in the order findEvery() returns them, with no
// folder or sort order applied, and the section is 0. It reads the whole table for one page.
std::optional<PZObjectPath> Notebook::objectPathForNotebookMatchingSelectionPropertiesWithID(std::uint32_t rowid) {
    DBTable* table = recordTable();
    if (!table) return std::nullopt;
    auto pages = table->findEvery().value_or(std::vector<std::shared_ptr<DBModelObject>>{});
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (pages[i]->rowid() == rowid) {
            return PZObjectPath::pzObjectPathForIndexPath(
                platform::IndexPath::indexPathForRow(static_cast<std::int32_t>(i), 0));
        }
    }
    return std::nullopt;
}

// --- class-level list rows ------------------------------------------------------------------

std::vector<std::vector<PZItemDescriptor>> Notebook::notebookFoldersDisplayItemsList(bool includeArchived) {
    std::vector<PZItemDescriptor> folders;
    for (const auto& folder : Folder::findAllFolders(includeArchived)) {
        PZItemDescriptor item = PZItemDescriptor::pzItemDescripterWithTypeGroupID(
            PZItemKindList, static_cast<std::int32_t>(folder->rowid()), folder->name(), PZListTypeNotebookFolder);
        item.setModelObject(folder);
        folders.push_back(std::move(item));
    }
    // The group numbers -1 and 0 stand for any folder and none. The first total counts only pages
    // that are in some folder: with five pages, two of them unfiled, the rows show 3 and 2. The
    // folder rows above get no total here.
    std::vector<PZItemDescriptor> totals{
        notebookListItem(-1, PZLocalization::localizedString("Any Folder"), PZListTypeNotebookFolder,
                         pageCount("folder!=0")),
        notebookListItem(0, PZLocalization::localizedString("No Folder"), PZListTypeNotebookFolder,
                         pageCount("folder=0"))};
    return {std::move(folders), std::move(totals)};
}

// Counts both kinds in one query by summing comparisons, each worth 1 or 0; the single argument is
// used twice through its position. The limit is 604800 seconds back, which is 7 days of 86400, and
// a page exactly at the limit is not counted. A page first saved yesterday without dates of its
// own gets the same time in both columns and so counts in both rows.
std::vector<std::vector<PZItemDescriptor>> Notebook::recentItemsList() {
    const auto since = static_cast<std::int64_t>(platform::Clock::shared().now()) - 604800;
    const platform::Array rows = DBDatabase::sharedDB().findBySQL(pzvalues::format(
        "SELECT SUM(datemod > %1$d) AS modified_total, SUM(dateadd > %1$d) AS added_total FROM notebook", {since}));
    // A SUM without grouping gives one row even for an empty table, so no rows here means that the
    // query itself yielded nothing.
    if (rows.empty()) return {};
    const platform::Value& row = rows.front();
    PZItemDescriptor added = notebookListItem(0, PZLocalization::localizedString("Added"), PZListTypeRecentNotes,
                                              row["added_total"].intValue());
    // Group 1 is the added pages and group 2 the modified ones; the two rows share a list type, so
    // this number is what tells them apart.
    added.setGroupID(1);
    PZItemDescriptor modified = notebookListItem(0, PZLocalization::localizedString("Modified"),
                                                 PZListTypeRecentNotes, row["modified_total"].intValue());
    modified.setGroupID(2);
    return {{std::move(added), std::move(modified)}};
}

// --- fields ------------------------------------------------------------------------------------------

void Notebook::updateCalculatedFields(const DBModelObject& other) {
    // Once a row of a list read again: the type is compared, not searched for.
    if (typeid(other) != typeid(Notebook)) return;
    const auto* page = static_cast<const Notebook*>(&other);
    sortGroup1_ = page->sortGroup1_;
    group1SortValue_ = page->group1SortValue_;
}

// An equal number leaves the page unmodified. A new one drops the cached name, since folderName()
// would otherwise go on answering with the old folder's.
void Notebook::setFolder(std::int32_t folder) {
    loadBeforeChange();
    if (folder_ == folder) return;
    setModifiedForKey("folder");
    folder_ = folder;
    folderName_.reset();
}

std::shared_ptr<Folder> Notebook::notebookFolder() const {
    const std::int32_t id = folder();
    return id == 0 ? nullptr : Folder::findObjectWithID(static_cast<std::uint32_t>(id));
}

// Gives 0 for a page without a folder, -1 for a folder that exists but has no pzid yet, and
// otherwise the pzid. When the folder's record cannot be found, the page is taken out of it: this
// marks the folder column as modified but saves nothing, so a call that looks like a read can
// change the page.
std::int32_t Notebook::folderPZID() {
    if (folder() == 0) return 0;
    auto record = notebookFolder();
    if (!record) {
        setFolder(0);
        return 0;
    }
    return record->pzid() == 0 ? -1 : static_cast<std::int32_t>(record->pzid());
}

std::string Notebook::folderName() {
    const std::int32_t id = folder();
    if (id == 0) return "";
    // An empty cached name counts as not cached, so it is looked up again on each call until one
    // is found.
    if (!folderName_ || folderName_->empty()) folderName_ = Folder::findNameOfFolderWithID(static_cast<std::uint32_t>(id));
    return *folderName_;
}

// Shared by both dates. An existing PZDate is moved to the new time so that it does not go stale;
// if none was made yet, the getter builds it from the number on first use.
void Notebook::setStamp(std::uint32_t& field, std::optional<PZDate>& cached, std::uint32_t seconds,
                        const char* column) {
    loadBeforeChange();
    if (field == seconds) return;
    setModifiedForKey(column);
    field = seconds;
    if (cached) cached->setUnixGMTTime(seconds);
}

void Notebook::setDateadd(std::uint32_t seconds) { setStamp(dateadd_, pzDateAdded_, seconds, "dateadd"); }

void Notebook::setDatemod(std::uint32_t seconds) { setStamp(datemod_, pzDateModified_, seconds, "datemod"); }

// The PZDate is made on first request and kept, which is why a const getter writes to a member.
PZDate Notebook::pzDateAdded() const {
    if (!pzDateAdded_) pzDateAdded_ = PZDate::pzDateWithUnixTime(dateadd());
    return *pzDateAdded_;
}

void Notebook::setPzDateAdded(const PZDate& date) {
    pzDateAdded_ = date;
    setModifiedForKey("dateadd");
}

PZDate Notebook::pzDateModified() const {
    if (!pzDateModified_) pzDateModified_ = PZDate::pzDateWithUnixTime(datemod());
    return *pzDateModified_;
}

void Notebook::setPzDateModified(const PZDate& date) {
    pzDateModified_ = date;
    setModifiedForKey("datemod");
}

// A page that has no note takes every assignment as a change, even one that again gives none; once
// there is a note, equal text is ignored.
void Notebook::setNote(std::optional<std::string> note) {
    loadBeforeChange();
    if (note_ && note == note_) return;
    setModifiedForKey("note");
    note_ = std::move(note);
}

// The trimmed text is what gets stored and compared. Nothing is marked as modified, because this
// value only serves sorting and has no column.
void Notebook::setSortGroup1(std::optional<std::string> group) {
    if (!group) {
        sortGroup1_.reset();
        return;
    }
    std::string trimmed = texttools::trimSymbols(*group);
    if (sortGroup1_ != trimmed) sortGroup1_ = std::move(trimmed);
}

// Escaping comes first: done afterwards, it would also escape the markup put in for the newlines.
std::string Notebook::noteEncodedForHTML() const {
    return stringByTranslatingNewlinesForHTML(TaskTexts::stringByEscapingForHTML(note().value_or("")));
}

// --- validation -----------------------------------------------------------------------------------------

bool Notebook::validateTitle(std::optional<std::string>& title, platform::Error* error) const {
    if (!title || title->empty()) title = PZLocalization::localizedString("Untitled");
    *title = texttools::cutToLength(*title, titleLengthLimit());
    return true;
}

// The folder is looked up only when the caller passes an error to fill. With a null error, or for
// no folder or 0, the answer is true without a query.
bool Notebook::validateFolder(std::optional<std::int32_t>& folder, platform::Error* error) const {
    if (!folder || *folder == 0 || !error) return true;
    DBTable* folders = Folder::recordTable();
    if (folders && folders->findByID(static_cast<std::uint32_t>(*folder))) return true;
    *error = platform::Error(PZPlinkoraErrorDomain, PZErrorFolderNotFound,
                             PZLocalization::localizedString("Folder not found"));
    return false;
}

bool Notebook::validateNotebookProperties(platform::Error* error) {
    std::optional<std::string> title = name();
    if (!validateTitle(title, error)) return false;
    // The title is written back because validateTitle() may have replaced or cut it. This happens
    // before the folder check, so a refused folder still leaves the repaired title on the page.
    setName(std::move(title));
    std::optional<std::int32_t> folderNumber = folder();
    if (!validateFolder(folderNumber, error)) return false;
    setFolder(folderNumber.value_or(0));
    return true;
}

// --- saving, deleting, cloning ---------------------------------------------------------------------------

bool Notebook::hasWatchedChange() const {
    return hasAnyPropertyInSetChanged(watchedPropertySet()) || (rowid() == 0 && datemod() == 0);
}

// Takes the answer of hasWatchedChange() as an argument because setDatemod() below marks a watched
// column itself; asked afterwards, the question would be answered yes. An unsaved page keeps a
// dateadd it already has and otherwise gets the same second as datemod.
void Notebook::stamp(bool watched) {
    const std::uint32_t now = PZDate::pzDate().unixGMTTime();
    if (watched) {
        markDirty();
        setDatemod(now);
        PZBadgeCountManager::sharedObject().setNotebookDirty(true);
    }
    if (rowid() == 0) {
        markDirty();
        if (dateadd() == 0) setDateadd(now);
    }
}

// The row id chooses the check, 0 meaning an insert. The base save is called by name, since
// calling save() here would stamp and announce the page once more. A refusal returns kSaveRefused
// and writes nothing.
std::uint32_t Notebook::validateAndSave(platform::Error* error) {
    const bool valid = rowid() == 0 ? validateForInsert(error) : validateForUpdate(error);
    return valid ? GroupRecord<Notebook>::save(error) : kSaveRefused;
}

// Silent for a known page without a watched change. The notification is built at once, with the
// row id and columns of this save, but posted through afterCommit(). It holds only a plain pointer
// to the page, so the captured self, though unused in the body, is what keeps the page alive until
// then.
void Notebook::postChange(bool wasNew, bool watched, const std::set<std::string>& modified) {
    if (!wasNew && !watched) return;
    afterCommit([this, self = weak_from_this().lock(),
                 notification = platform::Notification{
                     wasNew ? NotificationNotebookAdded : NotificationNotebookUpdated, this,
                     platform::Dictionary{{ModifiedFieldsKey, columnNames(modified)},
                                          {NotebookID, platform::Value(static_cast<std::int64_t>(rowid()))}}}] {
        postNamingRecord(notification, false);
    });
}

// The object must be a Notebook, as the cast does not check it. The result shares ownership of the
// page, and is null when there is no object or no shared pointer owns the page.
std::shared_ptr<Notebook> Notebook::pageFromNotification(const platform::Notification& notification) {
    const auto* page = static_cast<const Notebook*>(notification.object);
    if (!page) return nullptr;
    return std::dynamic_pointer_cast<Notebook>(const_cast<Notebook*>(page)->weak_from_this().lock());
}

std::uint32_t Notebook::save(platform::Error* error) {
    if (isDestroyed()) return 0;   // deleted: nothing written, nothing to announce
    const bool wasNew = rowid() == 0;
    const bool watched = hasWatchedChange();
    stamp(watched);
    // Taken after stamp(), so that the dates it set are among the announced columns, and before
    // the write.
    const std::set<std::string> modified = modifiedProperties();
    const std::uint32_t result = validateAndSave(error);
    if (!nothingWritten(result)) postChange(wasNew, watched, modified);
    return result;
}

std::uint32_t Notebook::saveWithoutNotification(platform::Error* error) {
    stamp(hasWatchedChange());
    return validateAndSave(error);
}

// Unlike save(), this calls neither stamp() nor validateAndSave() itself, and its notification
// carries the row id without the changed columns. The two flags are read before the write because
// a new page has its row id afterwards.
std::uint32_t Notebook::clearDirtyAndSave(platform::Error* error) {
    if (isDestroyed()) return 0;
    const bool wasNew = rowid() == 0;
    const bool watched = hasWatchedChange();
    const std::uint32_t result = SyncableObject::clearDirtyAndSave(error);
    if (nothingWritten(result) || (!wasNew && !watched)) return result;
    platform::Notification notification{wasNew ? NotificationNotebookAdded : NotificationNotebookUpdated, this,
                                        {{NotebookID, platform::Value(static_cast<std::int64_t>(rowid()))}}};
    // The page stays alive until the observers on the main thread have seen it.
    afterCommit([this, self = weak_from_this().lock(), notification] { postNamingRecord(notification, true); });
    return result;
}

std::uint32_t Notebook::clearDirtyAndSaveWithoutNotification(platform::Error* error) {
    return SyncableObject::clearDirtyAndSave(error);
}

void Notebook::destroy() {
    PZBadgeCountManager::sharedObject().setNotebookDirty(true);
    // Remembered first because a successful delete sets the row id to 0, and observers need the
    // old number. The same fact serves as the test below: a row id that is still there means the
    // delete failed, and nothing is announced.
    const std::uint32_t deletedID = rowid();
    GroupRecord<Notebook>::destroy();
    if (deletedID != 0 && rowid() != 0) return;   // the delete failed: the page stays
    afterCommit([this, self = weak_from_this().lock(), deletedID] {
        postNamingRecord(platform::Notification{NotificationNotebookDeleted, this,
                                                platform::Dictionary{{NotebookID, platform::Value(
                                                                                      static_cast<std::int64_t>(deletedID))}}},
                         false);
    });
}

// With the row id at 0 the save inserts a new row instead of overwriting the source's, and the
// pzid is cleared so that the two pages do not share one. The copy records the source's row id as
// its origin. The sync call has to follow the save, which gives the copy its own row id.
std::shared_ptr<Notebook> Notebook::clone() {
    auto copy = std::make_shared<Notebook>(*this);
    copy->setPzid(0);
    copy->setRowid(0);
    copy->setPzDateAdded(PZDate::pzDate());
    copy->setCloned(static_cast<std::int32_t>(rowid()));
    copy->save(nullptr);
    SyncBarController::sharedController().syncNote(static_cast<std::int32_t>(copy->rowid()));
    return copy;
}

// The getters load both pages before comparing. A page without a note differs from one with an
// empty note, and isprivate is not compared here.
bool Notebook::isEqual(const DBModelObject& other) const {
    if (!GroupRecord<Notebook>::isEqual(other)) return false;
    const auto* page = dynamic_cast<const Notebook*>(&other);
    return page && folder() == page->folder() && dateadd() == page->dateadd() && datemod() == page->datemod() &&
           note() == page->note();
}

// Joins the parts with commas, the last two bringing theirs in the localized text: "Milk" in the
// folder "Home" starts as "Milk,Home,Added: ". The folder part appears only when the preference
// shows folders. Not const, as folderName() may fill its cache.
std::string Notebook::accessibilityLabel() {
    std::string label = name().value_or("");
    if (PZPrefs::showFolder()) {
        // Appended: GCC 12 at -O2 misreports "literal" + string&& (-Wrestrict).
        label.append(",").append(folder() == 0 ? PZLocalization::localizedString("No Folder") : folderName());
    }
    label += pzvalues::format(PZLocalization::localizedString(",Added: %@"),
                              {pzDateAdded().localizedShortDateTimeDescription()});
    label += pzvalues::format(PZLocalization::localizedString(",Modified: %@"),
                              {pzDateModified().localizedShortDateTimeDescription()});
    return label;
}
