#include "ui/PZTableDataRow.hpp"

#include "store/DBModelObject.hpp"

// --- PZRowData ----------------------------------------------------------------

PZRowData::PZRowData(std::shared_ptr<DBModelObject> record) {
    if (record) data_ = std::move(record);
}

bool PZRowData::isNull() const {
    if (const auto* value = std::get_if<platform::Value>(&data_)) return value->isNull();
    if (const auto* record = std::get_if<std::shared_ptr<DBModelObject>>(&data_)) return !*record;
    return false;
}

const platform::Value& PZRowData::value() const {
    static const platform::Value none;
    const auto* value = std::get_if<platform::Value>(&data_);
    return value ? *value : none;
}

const std::shared_ptr<DBModelObject>& PZRowData::record() const {
    static const std::shared_ptr<DBModelObject> none;
    const auto* record = std::get_if<std::shared_ptr<DBModelObject>>(&data_);
    return record ? *record : none;
}

bool PZRowData::operator==(const PZRowData& other) const {
    if (data_.index() != other.data_.index()) return false;
    if (const auto* record = std::get_if<std::shared_ptr<DBModelObject>>(&data_)) {
        const auto& theirs = std::get<std::shared_ptr<DBModelObject>>(other.data_);
        if (*record == theirs) return true;
        return *record && theirs && (*record)->isEqual(*theirs);
    }
    if (const auto* descriptor = std::get_if<PZItemDescriptor>(&data_))
        return descriptor->isEqual(std::get<PZItemDescriptor>(other.data_));
    return std::get<platform::Value>(data_) == std::get<platform::Value>(other.data_);
}

// --- PZTableDataRow -------------------------------------------------------------

std::shared_ptr<PZTableDataRow> PZTableDataRow::pzTableViewRowWithTitle(std::string title, PZRowData data) {
    auto row = std::make_shared<PZTableDataRow>();
    row->setTitle(std::move(title));
    if (const PZItemDescriptor* descriptor = data.descriptor())
        row->setItemDescriptor(*descriptor);
    else
        row->setUserData(std::move(data));
    return row;
}

std::optional<platform::IndexPath> PZTableDataRow::internalIndexPath() const { return indexPath_; }
