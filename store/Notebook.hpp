#pragma once
// A notebook page: a titled note filed under at most one folder. Pages keep
// their added and modified moments, are marked for synchronisation, announce
// every ordinary change with a notification (the notebook screens, the list
// tree and the count badges observe them) and answer the finders and list
// rows of the notebook side of the application.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lists/ObjectListTreeItemDelegate.hpp"
#include "lists/PZItemDescriptor.hpp"
#include "lists/PZObjectPath.hpp"
#include "platform/Error.hpp"
#include "platform/Geometry.hpp"
#include "platform/NotificationCenter.hpp"
#include "store/Group.hpp"
#include "values/PZDate.hpp"

class Folder;
class ObjectListTree;

// Posted on a page's save and deletion (see Notebook::save, clearDirtyAndSave, destroy).
inline constexpr const char* NotificationNotebookAdded = "NotificationNotebookAdded";
inline constexpr const char* NotificationNotebookUpdated = "NotificationNotebookUpdated";
inline constexpr const char* NotificationNotebookDeleted = "NotificationNotebookDeleted";
// The notification's object is the page (see pageFromNotification). User-info
// keys: the page's row id (a number) and, for save, the columns it changed
// (ModifiedFieldsKey of store/Task.hpp: an array of names).
inline constexpr const char* NotebookObject = "NotebookObject";
inline constexpr const char* NotebookID = "NotebookID";

class Notebook : public GroupRecord<Notebook>, public ObjectListTreeItemDelegate {
public:
    Notebook() = default;
    Notebook(const Notebook& other);   // copyWithZone:

    static const RecordClass& recordClass();
    static const std::set<std::string>& dirtyPropertySet();
    static const std::set<std::string>& watchedPropertySet();

    // --- class-level finders ---------------------------------------------------------
    static std::shared_ptr<Notebook> emptyNotebook();
    static std::shared_ptr<Notebook> findNotebookWithID(std::uint32_t rowid);
    static std::shared_ptr<Notebook> findNotebookWithPzid(std::uint32_t pzid);
    static std::vector<std::shared_ptr<Notebook>> findDirtyNotebooks();
    static std::vector<std::shared_ptr<Notebook>> findUnsyncedNotebooks();
    // The pages of a notebook list, in list order, each with its section text.
    static std::vector<std::shared_ptr<Notebook>> notebookPagesForItemDescriptor(const PZItemDescriptor& item);
    // The statement notebookPagesForItemDescriptor runs.
    static std::string notebookPagesSQLForItemDescriptor(const PZItemDescriptor& item);
    // The pages of a folder (every page for a negative folder id) in a sort order.
    static std::vector<std::shared_ptr<Notebook>> notebookPagesMatchingFolderID(std::int32_t folderID,
                                                                               std::int32_t sortType);
    // The list tree of a notebook list's pages, its selection snapshot that of
    // the notebook sort preference (the screens put it in their controller).
    static std::shared_ptr<ObjectListTree> objectListTreeForItemDescriptor(const PZItemDescriptor& item);
    // Where a page stands in notebookPagesMatchingFolderID (a new section at
    // each change of folder); none when absent.
    static std::optional<platform::IndexPath> indexPathOfNotebookPageWithID(std::uint32_t rowid, std::int32_t folderID,
                                                                           std::int32_t sortType);
    // The page's position among all pages (section 0); none when absent.
    static std::optional<PZObjectPath> objectPathForNotebookMatchingSelectionPropertiesWithID(std::uint32_t rowid);

    // --- class-level list rows ---------------------------------------------------------
    // Two sections: one entry per folder; then "Any Folder" and "No Folder" with their page counts.
    static std::vector<std::vector<PZItemDescriptor>> notebookFoldersDisplayItemsList(bool includeArchived);
    // One section, "Added" and "Modified" with the pages of the last seven days.
    static std::vector<std::vector<PZItemDescriptor>> recentItemsList();

    // --- the list-object answers ---------------------------------------------------------
    const std::optional<std::string>& firstSortGroup() const override { return sortGroup1_; }
    double group1SortValue() const override { return group1SortValue_; }
    std::optional<std::string> sortName() const override { return name(); }
    std::optional<std::string> noteText() const override { return note(); }
    bool implementsUpdateCalculatedFields() const override { return true; }
    void updateCalculatedFields(const DBModelObject& other) override;

    // --- fields ------------------------------------------------------------------------------
    std::int32_t folder() const { loadIfNeeded(); return folder_; }
    // Stores a differing value and forgets the cached folder name.
    void setFolder(std::int32_t folder);
    std::shared_ptr<Folder> notebookFolder() const;
    // 0 without a folder; the folder's service id, or -1 before it has one;
    // a page whose folder is gone is detached (folder 0) and answers 0.
    std::int32_t folderPZID();
    // Empty without a folder; else the folder's name, fetched once.
    std::string folderName();

    std::uint32_t dateadd() const { loadIfNeeded(); return dateadd_; }
    void setDateadd(std::uint32_t seconds);
    std::uint32_t datemod() const { loadIfNeeded(); return datemod_; }
    void setDatemod(std::uint32_t seconds);
    // The two moments as dates, made on first use. Setting one replaces the
    // cached date and marks its column; the stored number keeps its value.
    PZDate pzDateAdded() const;
    void setPzDateAdded(const PZDate& date);
    PZDate pzDateModified() const;
    void setPzDateModified(const PZDate& date);

    std::optional<std::string> note() const { loadIfNeeded(); return note_; }
    void setNote(std::optional<std::string> note);
    bool isprivate() const { loadIfNeeded(); return isprivate_; }
    void setIsprivate(bool isprivate) { setColumnField(isprivate_, isprivate, "isprivate"); }

    const std::optional<std::string>& sortGroup1() const { return sortGroup1_; }
    // Trims symbol characters from both ends; none clears it.
    void setSortGroup1(std::optional<std::string> group);
    void setGroup1SortValue(double value) { group1SortValue_ = value; }
    std::int32_t cloned() const { return cloned_; }
    void setCloned(std::int32_t rowid) { cloned_ = rowid; }

    // The note, escaped (& < > " ' as character references), with every newline as "<br/>".
    std::string noteEncodedForHTML() const;

    // --- validation ----------------------------------------------------------------------------
    std::size_t titleLengthLimit() const override { return 255; }
    // An absent or empty title becomes "Untitled"; a long one is cut. Always passes.
    bool validateTitle(std::optional<std::string>& title, platform::Error* error) const;
    // Passes for no folder or 0, or without an error slot; otherwise the
    // folder must exist (code 36).
    bool validateFolder(std::optional<std::int32_t>& folder, platform::Error* error) const;
    bool validateNotebookProperties(platform::Error* error);
    bool validateForInsert(platform::Error* error) override { return validateNotebookProperties(error); }
    bool validateForUpdate(platform::Error* error) override { return validateNotebookProperties(error); }
    bool validateConsistency(platform::Error* error) override { return true; }
    bool validate() override { return true; }

    // --- saving, deleting, cloning -----------------------------------------------------------------
    // Stamps a changed page, saves it and posts NotificationNotebookAdded or
    // NotificationNotebookUpdated on the calling thread; a save refused by
    // validation (kSaveRefused) or writing nothing (0) posts nothing.
    std::uint32_t save(platform::Error* error = nullptr) override;
    // The same without a notification (the synchronisation's writes).
    std::uint32_t saveWithoutNotification(platform::Error* error = nullptr);
    // dirty 0 and the plain write; the notification is posted on the main
    // thread (none when nothing was written).
    std::uint32_t clearDirtyAndSave(platform::Error* error = nullptr) override;
    std::uint32_t clearDirtyAndSaveWithoutNotification(platform::Error* error = nullptr) override;
    // Deletes the page and posts NotificationNotebookDeleted.
    void destroy() override;
    // A new, unsynchronised copy of the page, saved, and asked to be synchronised.
    std::shared_ptr<Notebook> clone();

    // The page a notebook notification is about (null for another
    // notification or a page no longer owned).
    static std::shared_ptr<Notebook> pageFromNotification(const platform::Notification& notification);

    bool isEqual(const DBModelObject& other) const override;
    std::string accessibilityLabel();

private:
    // The page has a watched change, or is new and was never stamped.
    bool hasWatchedChange() const;
    // The steps of save and saveWithoutNotification: the stamps of a changed
    // or new page; then validation and the write.
    void stamp(bool watched);
    std::uint32_t validateAndSave(platform::Error* error);
    // A moment column and its cached date value.
    void setStamp(std::uint32_t& field, std::optional<PZDate>& cached, std::uint32_t seconds, const char* column);
    // The page, its row loaded (the copy's source).
    static const Notebook& loaded(const Notebook& page);
    void postChange(bool wasNew, bool watched, const std::set<std::string>& modified);

    std::int32_t folder_ = 0;
    std::uint32_t dateadd_ = 0;
    std::uint32_t datemod_ = 0;
    std::optional<std::string> note_;
    bool isprivate_ = false;
    std::optional<std::string> folderName_;
    std::optional<std::string> sortGroup1_;
    double group1SortValue_ = 0;
    mutable std::optional<PZDate> pzDateAdded_;
    mutable std::optional<PZDate> pzDateModified_;
    std::int32_t cloned_ = 0;
};
