/*
 * Fills, compares, hashes and archives descriptors. The factories start from a new descriptor and
 * go through its setters; the one that takes a list type looks up a title by group in the store
 * classes, or takes a localized text, and stamps the list type on the result last. Equality and
 * hash both drop the notebook flag and read an absent colour as all zeros, so a change to one of
 * these rules has to be made in both. Archiving keeps five fields under fixed keys, and whatever
 * is not stored comes back with a new descriptor's default.
 */
#include "lists/PZItemDescriptor.hpp"

#include <cstring>
#include <functional>

#include "lists/PZByteHash.hpp"
#include "lists/SavedSearch.hpp"
#include "store/Context.hpp"
#include "store/Folder.hpp"
#include "store/Goal.hpp"
#include "store/Location.hpp"
#include "store/Tag.hpp"
#include "ui/PZStyle.hpp"
#include "values/PZPriority.hpp"
#include "values/PZStatus.hpp"
#include "values/PZValueText.hpp"

// The setters do the marking: the fields start at 0, so going to -1 counts as a change. If -1 were
// made the fields' initial value, both calls would return early and a new descriptor would start
// unmarked.
PZItemDescriptor::PZItemDescriptor() {
    setTotalCount(-1);
    setDisplayedCount(-1);
}

// --- constructors --------------------------------------------------------------

PZItemDescriptor PZItemDescriptor::pzListItemWithGroupID(std::int32_t groupID, Text title) {
    // No list type is set here, so it stays 0 until the caller sets one.
    PZItemDescriptor d;
    d.setType(PZItemKindList);
    d.setTitle(std::move(title));
    d.setGroupID(groupID);
    return d;
}

PZItemDescriptor PZItemDescriptor::pzItemDescripterWithType(std::int32_t type, std::int32_t listType) {
    PZItemDescriptor d;
    d.setType(type);
    d.setDisplayListType(listType);
    return d;
}

// The row and group forms differ only in the field that takes the id: this one fills entryRowID
// and leaves the group id 0, the next does the reverse.
PZItemDescriptor PZItemDescriptor::pzItemDescripterWithTypeRowID(std::int32_t type, std::int32_t rowid, Text title) {
    PZItemDescriptor d;
    d.setType(type);
    d.setTitle(std::move(title));
    d.setEntryRowID(rowid);
    return d;
}

PZItemDescriptor PZItemDescriptor::pzItemDescripterWithTypeGroupID(std::int32_t type, std::int32_t groupID,
                                                                   Text title) {
    PZItemDescriptor d;
    d.setType(type);
    d.setTitle(std::move(title));
    d.setGroupID(groupID);
    return d;
}

PZItemDescriptor PZItemDescriptor::pzItemDescripterWithTypeRowID(std::int32_t type, std::int32_t rowid, Text title,
                                                                 std::int32_t listType) {
    PZItemDescriptor d = pzItemDescripterWithTypeRowID(type, rowid, std::move(title));
    d.setDisplayListType(listType);
    return d;
}

PZItemDescriptor PZItemDescriptor::pzItemDescripterWithTypeGroupID(std::int32_t type, std::int32_t groupID,
                                                                   Text title, std::int32_t listType) {
    PZItemDescriptor d = pzItemDescripterWithTypeGroupID(type, groupID, std::move(title));
    d.setDisplayListType(listType);
    return d;
}

PZItemDescriptor PZItemDescriptor::pzItemDescripterWithType(std::int32_t type, std::optional<PZDate> date,
                                                            Text title, std::int32_t listType) {
    PZItemDescriptor d;
    d.setType(type);
    d.setTitle(std::move(title));
    d.setDate(date);
    d.setDisplayListType(listType);
    // The date is held twice: as given in date_, and at noon in variant_. Of the two, isEqual
    // reads variant_, so dated rows are told apart by the noon value. Without a date the variant
    // stays empty.
    d.setVariant(date ? Variant(date->pzDateAtNoon()) : Variant());
    return d;
}

// Switches on the full list type, notebook flag included: 0x1001 has a case beside folder 1, while
// 0x1064 (all notes) has none and gives no entry. The title argument is read for a tag only.
std::optional<PZItemDescriptor> PZItemDescriptor::pzItemDescripterWithDisplayListType(std::int32_t listType,
                                                                                      std::int32_t groupID,
                                                                                      Text title) {
    std::optional<PZItemDescriptor> d;
    // The name look-ups are given the unsigned id, so -1 reaches them as 0xFFFFFFFF; the due date,
    // priority and status texts get the signed value.
    const auto id = static_cast<std::uint32_t>(groupID);
    switch (listType) {
        // Groups: titled by the group's name.
        case PZListTypeFolder:
        case PZListTypeNotebookFolder:
            d = pzListItemWithGroupID(groupID, Folder::findNameOfFolderWithID(id));
            break;
        case PZListTypeContext:
            d = pzListItemWithGroupID(groupID, Context::findNameOfContextWithID(id));
            break;
        case PZListTypeGoal:
            d = pzListItemWithGroupID(groupID, Goal::findNameOfGoalWithID(id));
            break;
        case PZListTypeSavedSearch:
            d = pzListItemWithGroupID(groupID, SavedSearch::findNameOfSavedSearchWithID(id));
            break;
        // The group id passed in is ignored. The title is copied into the call, not moved, because
        // the look-up in the same argument list reads it too and the order of evaluating arguments
        // is not fixed.
        case PZListTypeTag:
            // A tag's list goes by its title; the group is that tag's id.
            d = pzListItemWithGroupID(Tag::findIDOfTagWithTitle(title.value_or("")), title);
            break;
        case PZListTypeDueDate:
            d = pzListItemWithGroupID(groupID, PZDate::localizedDescriptionForDueDateSelector(groupID));
            break;
        case PZListTypePriority:
            d = pzListItemWithGroupID(groupID, PZPriority::localizedDescriptionForPriority(groupID));
            break;
        case PZListTypeStatus:
            d = pzListItemWithGroupID(groupID, PZStatus::localizedDescriptionForStatus(groupID));
            break;
        // The group id passed in is dropped: the entry has group 0 and no title.
        case PZListTypeStarred:
        case PZListTypeAllTasks:
        case PZListTypeHotlist:
            d = pzItemDescripterWithTypeRowID(PZItemKindList, 0, std::nullopt, listType);
            break;
        // Group -2 takes a fixed title instead of a look-up, which would be asked for id
        // 0xFFFFFFFE.
        case PZListTypeLocation:
            d = groupID == -2 ? pzListItemWithGroupID(-2, pzvalues::localized("Nearby"))
                              : pzListItemWithGroupID(groupID, Location::findNameOfLocationWithID(id));
            break;
        // A group other than 1, 2 or 3 leaves d empty, so callers have to test the result.
        case PZListTypeRecent:
        case PZListTypeRecentNotes:
            if (groupID == 1) d = pzListItemWithGroupID(1, pzvalues::localized("Added"));
            else if (groupID == 2) d = pzListItemWithGroupID(2, pzvalues::localized("Modified"));
            else if (groupID == 3) d = pzListItemWithGroupID(3, pzvalues::localized("Completed"));
            break;
        default:
            break;
    }
    if (d) {
        // The unmasked value is stored, so 0x1001 keeps its notebook flag.
        d->setDisplayListType(listType);
        d->setType(PZItemKindList);
    }
    return d;
}

// --- derived -------------------------------------------------------------------

platform::ImageRef PZItemDescriptor::icon() const {
    // The type is masked, so a notebook folder (0x1001) asks for the same icon as a folder (1).
    return PZStyle::pzStyle().displayListIconForType(displayListType(), 0);
}

PZBadgeCounts PZItemDescriptor::taskCounts() const {
    return PZBadgeCounts::taskCountsWithDisplayedCount(displayedCount_, totalCount_);
}

void PZItemDescriptor::setVariant(Variant v) { mark(variant_, std::move(v)); }

PZItemDescriptor PZItemDescriptor::withoutOwners() const {
    PZItemDescriptor copy = *this;
    // The copy takes over the source's mark and still shares its model object and group list. If
    // there was no cell or controller to lose, the mark stays as it was.
    copy.setCell(nullptr);
    copy.setController(nullptr);
    return copy;
}

// Leaves variant_ alone, unlike setDistance; a caller that wants the noon value there sets it too,
// as the dated factory does.
void PZItemDescriptor::setDate(std::optional<PZDate> v) { mark(date_, v); }

void PZItemDescriptor::setDistance(double v) {
    // The early return skips the variant as well: setDistance(0) on a new descriptor leaves it
    // empty. A changed distance replaces whatever the variant held, a date included.
    if (distance_ == v) return;
    distance_ = v;
    dirty_ = true;
    setVariant(Variant(v));
}

// --- equality and hash -----------------------------------------------------------

bool PZItemDescriptor::isEqual(const PZItemDescriptor& b) const {
    const PZItemDescriptor& a = *this;
    if (&a == &b) return true;
    if (a.type_ != b.type_) return false;
    if (a.displayListType() != b.displayListType()) return false;
    if (a.controller_ != b.controller_) return false;
    // A date never equals a distance, nor a value an empty variant.
    if ((a.variant_.index() != 0 || b.variant_.index() != 0) && !(a.variant_ == b.variant_)) return false;
    if (a.title_ != b.title_) return false;
    if (a.pageName_ != b.pageName_) return false;
    if (a.color_.value_or(Color{}) != b.color_.value_or(Color{})) return false;
    return a.entryRowID_ == b.entryRowID_ && a.parentID_ == b.parentID_ && a.totalCount_ == b.totalCount_ &&
           a.displayedCount_ == b.displayedCount_ && a.level_ == b.level_ && a.latitude_ == b.latitude_ &&
           a.longitude_ == b.longitude_ && a.distance_ == b.distance_ && a.subgroupCount_ == b.subgroupCount_ &&
           a.cell_ == b.cell_ && a.enabled_ == b.enabled_ && a.rect_ == b.rect_ && a.sortOrder_ == b.sortOrder_;
}

namespace {

// An absent text gives 0, while a present but empty one gives the FNV starting value, so the two
// hash differently.
std::uint32_t textWord(const std::optional<std::string>& s) { return s ? pzTextHash(*s) : 0u; }

}  // namespace

std::uint32_t PZItemDescriptor::hash() const {
    // The size is the exact sum of the fields below: 21 four-byte words or floats before and after
    // the coordinates with the rest make 92 bytes, and three doubles add 24. PZHashRecord silently
    // drops bytes past its size, so a new field needs a larger number here.
    PZHashRecord<116> b;
    b.integer(type_);
    b.integer(displayListType());
    // Only the low 32 bits of the address go in, and they differ from run to run.
    b.pointer(controller_.get());
    b.integer(groupID_);
    b.word(textWord(title_));
    b.word(textWord(pageName_));
    Color c = color_.value_or(Color{});
    b.real(c.red);
    b.real(c.green);
    b.real(c.blue);
    b.real(c.alpha);
    b.integer(entryRowID_);
    b.integer(parentID_);
    b.integer(totalCount_);
    b.integer(displayedCount_);
    b.integer(level_);
    b.real(latitude_);
    b.real(longitude_);
    b.real(distance_);
    b.integer(subgroupCount_);
    b.pointer(cell_.get());
    b.integer(enabled_ ? 1 : 0);
    b.real(rect_.x);
    b.real(rect_.y);
    b.real(rect_.width);
    b.real(rect_.height);
    b.integer(sortOrder_);
    return b.hash();
}

// --- archiving --------------------------------------------------------------------

void PZItemDescriptor::encodeWithCoder(platform::Dictionary& coder) const {
    coder["type"] = platform::Value(type_);
    if (pageName_) coder["page_name"] = platform::Value(*pageName_);
    coder["entryRowID"] = platform::Value(entryRowID_);
    // The raw field is written, not displayListType(), so the notebook flag survives the round
    // trip.
    coder["field_type"] = platform::Value(displayListType_);
    if (title_) coder["title"] = platform::Value(*title_);
}

PZItemDescriptor PZItemDescriptor::initWithCoder(const platform::Dictionary& coder) {
    PZItemDescriptor d;
    // Points into the coder's own value, or is null for a missing key, which leaves the default in
    // place.
    auto get = [&](const char* key) -> const platform::Value* {
        auto it = coder.find(key);
        return it == coder.end() ? nullptr : &it->second;
    };
    if (auto* v = get("type")) d.setType(v->intValue());
    if (auto* v = get("page_name"); v && v->isString()) d.setPageName(v->string());
    if (auto* v = get("entryRowID")) d.setEntryRowID(v->intValue());
    if (auto* v = get("field_type")) d.setDisplayListType(v->intValue());
    if (auto* v = get("title"); v && v->isString()) d.setTitle(v->string());
    return d;
}
