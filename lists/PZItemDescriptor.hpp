/*
 * Holds one interface entry as a copyable value with private fields, getters and setters, and
 * factories for the usual combinations. The common setter goes through mark, which compares first
 * and raises the flag only on a real difference, so an owner can clear the flag, let others write,
 * and then ask whether something changed. Equality is a separate test over a smaller set of
 * fields: an entry can be marked and still equal its earlier copy.
 */
#pragma once
// The small value that names one entry of the interface: a task or notebook
// list (list type and group id), a home-screen page, a settings or filter row,
// a chooser row. Every setter that changes a field sets the change mark
// `dirty`; the group id and the mark itself are stored without marking.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/Image.hpp"
#include "platform/Value.hpp"
#include "services/PZBadgeCounts.hpp"
#include "values/PZDate.hpp"

// Forward declarations are enough because this header only holds these types through shared_ptr,
// which can be copied and compared without the full type. Code that looks inside them needs their
// own headers.
class DBModelObject;
namespace platform {
class TableViewCell;
class ViewController;
}  // namespace platform

// List types: the low 12 bits name the list, 0x1000 marks the notebook side.
enum PZListType : std::int32_t {
    // The list type of a new descriptor. Values for the task side have to stay below 0x1000
    // (4096), or their upper bits would be read as a scope and cut off by displayListType().
    PZListTypeNone = 0,
    PZListTypeFolder = 1,
    PZListTypeContext = 2,
    PZListTypeGoal = 3,
    PZListTypeDates = 4,
    PZListTypeDueDate = 5,
    PZListTypePriority = 9,
    PZListTypeTag = 10,
    PZListTypeStatus = 11,
    PZListTypeStarred = 12,
    PZListTypeAlarm = 14,
    PZListTypeLocation = 15,
    PZListTypeTimer = 16,
    PZListTypeAllTasks = 100,
    PZListTypeHotlist = 101,
    PZListTypeRecent = 102,
    PZListTypeSettings = 103,
    PZListTypeAddTask = 104,
    PZListTypeCompletedFilter = 112,
    PZListTypeFutureFilter = 113,
    PZListTypeSavedSearch = 117,
    PZListTypeSubtasks = 200,
    // Added to a list number, not used as a list by itself. For example 0x1000 + 100 is 4196,
    // whose low 12 bits are 100 again, the number of the all-tasks list. Code that must tell the
    // two sides apart therefore reads displayListTypeRaw() or scope().
    PZListTypeNotebookFlag = 0x1000,
    PZListTypeNotebookFolder = 0x1000 + 1,
    PZListTypeAllNotes = 0x1000 + 100,
    PZListTypeRecentNotes = 0x1000 + 102,
};

// Kinds of entry (`type`).
enum PZItemKind : std::int32_t {
    PZItemKindSpecial = -2,  // -2, -1 and 0: the "any" or "none" entries, the first row of a chooser
    PZItemKindList = 1,
    // From here up isGroupItem is false. It tests a range of numbers, so a new kind placed between
    // -2 and 1 would count as a group entry.
    PZItemKindTask = 2,
    PZItemKindWeekday = 3,
    PZItemKindNotebookPage = 6,
    PZItemKindSettingsRow = 7,
    PZItemKindPageRow = 8,
    PZItemKindMore = 10,
    PZItemKindNotice = 11,
};

// Copying duplicates the plain fields, while the model object, group list, cell and controller are
// shared with the source. The change mark is copied like the rest: assigning one descriptor over
// another takes over the other's mark instead of raising it.
class PZItemDescriptor {
public:
    // Compared by exact float equality, so even a rounding difference in a computed frame counts
    // as a change in setRect and makes two entries unequal.
    struct Rect {
        float x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Rect&) const = default;
    };
    // The all-zero value, alpha included, is what isEqual and hash put in place of an absent
    // colour. setColor still tells the two apart, so going from none to all zeros marks the entry
    // without making it unequal.
    struct Color {
        float red = 0, green = 0, blue = 0, alpha = 0;
        bool operator==(const Color&) const = default;
    };
    // The free value of an entry: the date at noon of a date row, or a distance.
    using Variant = std::variant<std::monostate, PZDate, double>;
    using Text = std::optional<std::string>;

    PZItemDescriptor();  // counts -1, so a new descriptor starts marked

    // --- constructors --------------------------------------------------------
    static PZItemDescriptor pzListItemWithGroupID(std::int32_t groupID, Text title);
    // The second number is a list type here but an id in the RowID and GroupID forms below. Both
    // are plain integers, so the compiler will not notice a mix-up.
    static PZItemDescriptor pzItemDescripterWithType(std::int32_t type, std::int32_t listType);
    static PZItemDescriptor pzItemDescripterWithTypeRowID(std::int32_t type, std::int32_t rowid, Text title);
    static PZItemDescriptor pzItemDescripterWithTypeGroupID(std::int32_t type, std::int32_t groupID, Text title);
    // The form without listType leaves the list type 0, which also means scope 0.
    static PZItemDescriptor pzItemDescripterWithTypeRowID(std::int32_t type, std::int32_t rowid, Text title,
                                                          std::int32_t listType);
    static PZItemDescriptor pzItemDescripterWithTypeGroupID(std::int32_t type, std::int32_t groupID, Text title,
                                                            std::int32_t listType);
    static PZItemDescriptor pzItemDescripterWithType(std::int32_t type, std::optional<PZDate> date, Text title,
                                                     std::int32_t listType);
    // The titled list entry of a list type and group id; none for a type or group without one.
    static std::optional<PZItemDescriptor> pzItemDescripterWithDisplayListType(std::int32_t listType,
                                                                               std::int32_t groupID, Text title);

    // --- derived -------------------------------------------------------------
    std::int32_t displayListType() const { return displayListType_ & 0xFFF; }
    // The value to use when the entry is passed on as a list type, since the masked one turns
    // 0x1001 into 1.
    std::int32_t displayListTypeRaw() const { return displayListType_; }
    // 0 for the task side and 1 for the notebook side: 0x1001 >> 12 is 1. The cast to unsigned
    // comes first so that the shift brings in zeros for a negative value too.
    std::uint32_t scope() const { return static_cast<std::uint32_t>(displayListType_) >> 12; }
    // True for a list (1) and the special entries (-2 to 0), false for a task (2). A descriptor
    // whose type was never set has type 0 and so counts as a group item.
    bool isGroupItem() const { return type_ >= -2 && type_ <= 1; }
    // The theme's home-list icon of the list type; null when it has none.
    platform::ImageRef icon() const;
    PZBadgeCounts taskCounts() const;

    // A copy without the screen and the cell that show the entry, as a screen
    // or cell keeps its own row (so that nothing owns itself through its row);
    // losing them marks the copy as any change does.
    PZItemDescriptor withoutOwners() const;

    // --- equality, hash, archiving --------------------------------------------
    bool isEqual(const PZItemDescriptor& other) const;
    // Lets optionals and containers of descriptors be compared, by the fields isEqual reads; the
    // change mark is not one of them.
    bool operator==(const PZItemDescriptor& other) const { return isEqual(other); }
    std::uint32_t hash() const;
    void encodeWithCoder(platform::Dictionary& coder) const;
    // The result is marked even when the dictionary is empty, because the constructor marks it. A
    // caller that regards a loaded entry as unchanged has to call setDirty(false).
    static PZItemDescriptor initWithCoder(const platform::Dictionary& coder);

    // --- fields --------------------------------------------------------------
    void setDisplayListType(std::int32_t v) { mark(displayListType_, v); }
    const std::shared_ptr<DBModelObject>& modelObject() const { return modelObject_; }
    // Compared by address: editing the record behind the same pointer does not mark the entry.
    void setModelObject(std::shared_ptr<DBModelObject> v) { mark(modelObject_, std::move(v)); }
    const std::optional<platform::Array>& namesArray() const { return namesArray_; }
    void setNamesArray(std::optional<platform::Array> v) { mark(namesArray_, std::move(v)); }
    const std::shared_ptr<std::vector<PZItemDescriptor>>& groupList() const { return groupList_; }
    // The pointers are compared, not the entries. A new vector with equal entries marks the
    // descriptor, while adding an entry to the present vector does not, and that addition shows in
    // each copy sharing the vector.
    void setGroupList(std::shared_ptr<std::vector<PZItemDescriptor>> v) { mark(groupList_, std::move(v)); }
    std::int32_t sortOrder() const { return sortOrder_; }
    void setSortOrder(std::int32_t v) { mark(sortOrder_, v); }
    const platform::Value& sound() const { return sound_; }
    void setSound(platform::Value v) { mark(sound_, std::move(v)); }
    const Variant& variant() const { return variant_; }
    void setVariant(Variant v);
    const std::optional<PZDate>& date() const { return date_; }
    void setDate(std::optional<PZDate> v);
    std::int32_t type() const { return type_; }
    void setType(std::int32_t v) { mark(type_, v); }
    const std::optional<Color>& color() const { return color_; }
    void setColor(std::optional<Color> v) { mark(color_, v); }
    const std::shared_ptr<platform::TableViewCell>& cell() const { return cell_; }
    void setCell(std::shared_ptr<platform::TableViewCell> v) { mark(cell_, std::move(v)); }
    const std::shared_ptr<platform::ViewController>& controller() const { return controller_; }
    void setController(std::shared_ptr<platform::ViewController> v) { mark(controller_, std::move(v)); }
    const Text& fileName() const { return fileName_; }
    void setFileName(Text v) { mark(fileName_, std::move(v)); }
    const Text& language() const { return language_; }
    void setLanguage(Text v) { mark(language_, std::move(v)); }
    const Text& pageName() const { return pageName_; }
    void setPageName(Text v) { mark(pageName_, std::move(v)); }
    const Text& startPageName() const { return startPageName_; }
    void setStartPageName(Text v) { mark(startPageName_, std::move(v)); }
    const Text& subtitle() const { return subtitle_; }
    // Neither subtitle takes part in isEqual or hash, so a changed subtitle shows through the mark
    // alone.
    void setSubtitle(Text v) { mark(subtitle_, std::move(v)); }
    const Text& subtitle2() const { return subtitle2_; }
    void setSubtitle2(Text v) { mark(subtitle2_, std::move(v)); }
    const Text& tagString() const { return tagString_; }
    void setTagString(Text v) { mark(tagString_, std::move(v)); }
    const Text& title() const { return title_; }
    // No title and an empty title are different values, both for the mark and for isEqual.
    void setTitle(Text v) { mark(title_, std::move(v)); }
    const Rect& rect() const { return rect_; }
    void setRect(Rect v) { mark(rect_, v); }
    std::int32_t displayedCount() const { return displayedCount_; }
    void setDisplayedCount(std::int32_t v) { mark(displayedCount_, v); }
    std::int32_t entryRowID() const { return entryRowID_; }
    void setEntryRowID(std::int32_t v) { mark(entryRowID_, v); }
    std::int32_t filterCount() const { return filterCount_; }
    void setFilterCount(std::int32_t v) { mark(filterCount_, v); }
    std::int32_t groupID() const { return groupID_; }
    void setGroupID(std::int32_t v) { groupID_ = v; }
    std::int32_t importance() const { return importance_; }
    // Importance, status, value, duration and sensitivity mark the entry when changed but are not
    // compared by isEqual, so a screen that tests equality alone will not see them change.
    void setImportance(std::int32_t v) { mark(importance_, v); }
    std::int32_t level() const { return level_; }
    void setLevel(std::int32_t v) { mark(level_, v); }
    std::int32_t parentID() const { return parentID_; }
    void setParentID(std::int32_t v) { mark(parentID_, v); }
    std::int32_t status() const { return status_; }
    void setStatus(std::int32_t v) { mark(status_, v); }
    std::int32_t subgroupCount() const { return subgroupCount_; }
    void setSubgroupCount(std::int32_t v) { mark(subgroupCount_, v); }
    std::int32_t totalCount() const { return totalCount_; }
    void setTotalCount(std::int32_t v) { mark(totalCount_, v); }
    std::int32_t value() const { return value_; }
    void setValue(std::int32_t v) { mark(value_, v); }
    std::uint32_t duration() const { return duration_; }
    void setDuration(std::uint32_t v) { mark(duration_, v); }
    double distance() const { return distance_; }
    void setDistance(double v);
    double latitude() const { return latitude_; }
    // There is no tolerance: the smallest move marks the entry. A NaN equals nothing, itself
    // included, so setting it marks on every call.
    void setLatitude(double v) { mark(latitude_, v); }
    double longitude() const { return longitude_; }
    void setLongitude(double v) { mark(longitude_, v); }
    double sensitivity() const { return sensitivity_; }
    void setSensitivity(double v) { mark(sensitivity_, v); }
    bool dirty() const { return dirty_; }
    // The one member that can clear the mark; setting a field back to its earlier value does not.
    // Clear it after the last setter of a set-up, as each changed field raises it again.
    void setDirty(bool v) { dirty_ = v; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool v) { mark(enabled_, v); }
    bool expanded() const { return expanded_; }
    // Expanded, on and splitable mark the entry but stay out of isEqual, whereas enabled is
    // compared and hashed.
    void setExpanded(bool v) { mark(expanded_, v); }
    bool on() const { return on_; }
    void setOn(bool v) { mark(on_, v); }
    bool splitable() const { return splitable_; }
    void setSplitable(bool v) { mark(splitable_, v); }

private:
    // Takes the new value by forwarding reference, so a setter can move a string or pointer into
    // the field or pass a small value as it is. The field type needs an operator== that accepts
    // the argument.
    template <class T, class U>
    void mark(T& field, U&& v) {
        // The comparison has to come before the forward, which may leave v emptied. An equal value
        // returns with the mark as it was, whether set or clear.
        if (field == v) return;
        field = std::forward<U>(v);
        dirty_ = true;
    }
    static bool sameVariant(const Variant& a, const Variant& b);

    // Kept with the notebook flag; displayListType() masks it on reading.
    std::int32_t displayListType_ = 0;
    std::shared_ptr<DBModelObject> modelObject_;
    std::optional<platform::Array> namesArray_;
    std::shared_ptr<std::vector<PZItemDescriptor>> groupList_;
    std::int32_t sortOrder_ = 0;
    platform::Value sound_;
    Variant variant_;
    // Not read by isEqual or hash. A date counts there only through variant_, which setDate does
    // not update.
    std::optional<PZDate> date_;
    std::int32_t type_ = 0;
    std::optional<Color> color_;
    std::shared_ptr<platform::TableViewCell> cell_;
    std::shared_ptr<platform::ViewController> controller_;
    Text fileName_, language_, pageName_, startPageName_, subtitle_, subtitle2_, tagString_, title_;
    Rect rect_;
    std::int32_t displayedCount_ = 0;
    std::int32_t entryRowID_ = 0;
    std::int32_t filterCount_ = 0;
    // Has to stay signed, since -2 is a group in use for a location list.
    std::int32_t groupID_ = 0;
    std::int32_t importance_ = 0;
    std::int32_t level_ = 0;
    std::int32_t parentID_ = 0;
    std::int32_t status_ = 0;
    std::int32_t subgroupCount_ = 0;
    std::int32_t totalCount_ = 0;
    std::int32_t value_ = 0;
    std::uint32_t duration_ = 0;
    double distance_ = 0;
    double latitude_ = 0;
    double longitude_ = 0;
    double sensitivity_ = 0;
    // This initializer runs before the constructor's body, so the mark raised there by the count
    // setters stands.
    bool dirty_ = false;
    bool enabled_ = false;
    bool expanded_ = false;
    bool on_ = false;
    bool splitable_ = false;
};
