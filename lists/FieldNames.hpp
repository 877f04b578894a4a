#pragma once
// The vocabulary of task fields shared by editors, settings, sorting and the
// home screens: field types 0-16 with their English, singular and plural
// names and the preference keys that hide them; the names of the sort codes
// and the sort-code-to-field table; and the page rows (descriptors of kind 8)
// of the task and notebook home screens in the user's field order.
//
// The localized lists are rebuilt whenever the interface language differs
// from the one they were built for; each rebuild replaces the lists whole,
// so a reader on another thread keeps a complete set.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lists/PZItemDescriptor.hpp"

// Field types: the index into every name list.
enum PZFieldType : std::int32_t {
    PZFieldTitle = 0,
    PZFieldFolder = 1,
    PZFieldContext = 2,
    PZFieldGoal = 3,
    PZFieldStartDate = 4,
    PZFieldDueDate = 5,
    PZFieldDueTime = 6,
    PZFieldRepeat = 7,
    PZFieldLength = 8,
    PZFieldPriority = 9,
    PZFieldTag = 10,
    PZFieldStatus = 11,
    PZFieldStar = 12,
    PZFieldStartTime = 13,
    PZFieldAlarm = 14,
    PZFieldLocation = 15,
    PZFieldTimer = 16,
    PZFieldCount = 17,
};

class FieldNames {
public:
    // The process-wide instance, made on first use and never freed.
    static FieldNames& sharedFieldNames();
    FieldNames(const FieldNames&) = delete;
    FieldNames& operator=(const FieldNames&) = delete;

    // The number of field rows the task details screen orders.
    static constexpr std::int32_t wilmsOrderingSize() { return 15; }
    // The field a sort code sorts on (codes above 16 name non-field keys); -1 for an unknown code.
    static std::int32_t fieldForSortType(std::int32_t sortType);
    // The localized name of a sort code; none for 17, 18 and unknown codes.
    static std::optional<std::string> nameForSortType(std::int32_t sortType);

    // A page row (kind 8) of the task or notebook home screen for a list type.
    static PZItemDescriptor listItemForTaskType(std::int32_t listType, bool translate);
    static PZItemDescriptor listItemForNotebookPageType(std::int32_t listType, bool translate);
    // The 23 page rows screens pick by position (12 Starred, 17 All Tasks, 18 Hotlist).
    static std::vector<PZItemDescriptor> listArrayTranslated(bool translate);
    // A translated page row for each visible field type, in the user's order; the types themselves.
    static std::vector<PZItemDescriptor> orderedFilteredFieldListItems();
    static std::vector<std::int32_t> orderedFilteredTypeList();

    // Names of a field type 0-16 (the empty text outside that range).
    std::string englishNameForFieldType(std::int32_t type) const;
    // Also answers 102 (recent) and 117 (saved search).
    std::string singularNameForFieldType(std::int32_t type) const;
    std::string preferenceOmitNameForIndex(std::int32_t type) const;
    std::vector<std::string> singularFieldNames() const;
    std::vector<std::string> pluralFieldNames() const;
    // The list types allowed on the task home screen, in order.
    std::vector<std::int32_t> homeList() const;

    std::vector<PZItemDescriptor> orderedFilteredFieldListItemsForHome() const;
    std::vector<std::int32_t> orderedFilteredTypeListForHome() const;
    std::vector<PZItemDescriptor> orderedFilteredFieldListItemsForNotebook() const;
    std::vector<std::int32_t> orderedFilteredTypeListForNotebook() const;

private:
    struct Localized {
        std::string language;
        std::vector<std::string> singular, plural;
        std::string recentSingular, recentPlural, savedSearchSingular, savedSearchPlural;
    };

    FieldNames() = default;
    // The lists for the current interface language (rebuilt when it changed).
    std::shared_ptr<const Localized> localized() const;
    bool inHomeList(std::int32_t listType) const;

    mutable std::mutex mutex_;
    mutable std::shared_ptr<const Localized> localized_;
};
