/*
 * Fills the cell that shows a row and carries changes of the cell's controls back. configureCell
 * is the entry point: it links row and cell, hands editable cells to configureEditableCell and
 * others to fillCell, and calls the table last. fillCell connects switches and segmented controls
 * through listenTo, and their handlers write into the item descriptor, while text edits are
 * reported to the table. The links to cell and table are weak, so each use locks them first and
 * copes with their absence. PZRowData carries a row's data as a plain value, a record or a
 * descriptor, and setField reaches the row's setters by name.
 */
#include "ui/PZTableDataRow.hpp"

#include <algorithm>
#include <functional>
#include <map>

#include "platform/Control.hpp"
#include "platform/TextInput.hpp"
#include "store/DBModelObject.hpp"
#include "ui/PZTableViewCell.hpp"
#include "ui/PZTableViewEditableCell.hpp"
#include "ui/PZTableViewSegmentedCell.hpp"
#include "ui/PZTableViewSwitchCell.hpp"

// --- PZRowData ----------------------------------------------------------------

PZRowData::PZRowData(std::shared_ptr<DBModelObject> record) {
    // A null record leaves data_ in its default state instead of storing an empty pointer.
    if (record) data_ = std::move(record);
}

// Data holding a descriptor is never null, even if the descriptor's own fields are unset.
bool PZRowData::isNull() const {
    if (const auto* value = std::get_if<platform::Value>(&data_)) return value->isNull();
    if (const auto* record = std::get_if<std::shared_ptr<DBModelObject>>(&data_)) return !*record;
    return false;
}

// Returns a reference in every case, so data of another kind answers with one shared null Value. A
// caller that must tell a stored null from a record or descriptor has to ask record() or
// descriptor() as well.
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
    // Data of different kinds is never equal. This check also guarantees that the std::get calls
    // below find the same kind on the other side and do not throw.
    if (data_.index() != other.data_.index()) return false;
    if (const auto* record = std::get_if<std::shared_ptr<DBModelObject>>(&data_)) {
        const auto& theirs = std::get<std::shared_ptr<DBModelObject>>(other.data_);
        // Covers the same object and two empty pointers. If just one side is empty the next line
        // gives false before isEqual could dereference it.
        if (*record == theirs) return true;
        return *record && theirs && (*record)->isEqual(*theirs);
    }
    if (const auto* descriptor = std::get_if<PZItemDescriptor>(&data_))
        return descriptor->isEqual(std::get<PZItemDescriptor>(other.data_));
    // Reached only when both sides hold a plain value. A further kind added to the variant needs
    // its own branch above, or this std::get would throw.
    return std::get<platform::Value>(data_) == std::get<platform::Value>(other.data_);
}

// --- PZTableDataRow -------------------------------------------------------------

std::shared_ptr<PZTableDataRow> PZTableDataRow::pzTableViewRowWithTitle(std::string title, PZRowData data) {
    auto row = std::make_shared<PZTableDataRow>();
    row->setTitle(std::move(title));
    // A descriptor goes to the row's item descriptor and the user data is not set; other data goes
    // to the user data. The look-ups by row ID and group ID in PZTableDataGroup depend on the item
    // descriptor.
    if (const PZItemDescriptor* descriptor = data.descriptor())
        row->setItemDescriptor(*descriptor);
    else
        row->setUserData(std::move(data));
    return row;
}

std::shared_ptr<PZTableDataRow> PZTableDataRow::pzTableViewRowWithTitle(std::string title, PZRowData data,
                                                                        platform::ImageRef image) {
    auto row = pzTableViewRowWithTitle(std::move(title), std::move(data));
    row->setImage(std::move(image));
    return row;
}

std::shared_ptr<PZTableDataRow> PZTableDataRow::pzTableViewRowForItemDescripter(const PZItemDescriptor& descriptor) {
    auto row = std::make_shared<PZTableDataRow>();
    // Texts missing from the descriptor become empty strings, since the row's own texts are plain
    // strings.
    row->setTitle(descriptor.title().value_or(""));
    row->setSubtitle(descriptor.subtitle().value_or(""));
    row->setSubtitle2(descriptor.subtitle2().value_or(""));
    row->setItemDescriptor(descriptor);
    return row;
}

std::shared_ptr<PZTableDataRow> PZTableDataRow::tableDataRowWithTitle(std::string title, std::int32_t groupID,
                                                                      std::int32_t type, platform::ImageRef image,
                                                                      std::int32_t listType) {
    PZItemDescriptor descriptor = PZItemDescriptor::pzItemDescripterWithTypeGroupID(type, groupID, title, listType);
    // The title shown is read back from the finished descriptor rather than taken from the
    // argument, so row and descriptor agree. It is copied out before the descriptor is moved on
    // the next line.
    std::string shown = descriptor.title().value_or("");
    return pzTableViewRowWithTitle(std::move(shown), std::move(descriptor), std::move(image));
}

// The comparison with this row matters for reused cells: one that has since been given to another
// row keeps that row.
PZTableDataRow::~PZTableDataRow() {
    // A cell keeps its row, so a row going away while a cell still names it
    // only happens once that cell has let go of it; clear the link anyway.
    if (auto cell = cell_.lock(); cell && cell->dataRow().get() == this) cell->setDataRow(nullptr);
}

std::optional<platform::IndexPath> PZTableDataRow::internalIndexPath() const {
    auto table = table_.lock();
    // Without a table there is nothing to convert with, so the stored path is returned as it is;
    // without a path the answer is empty.
    if (!indexPath_ || !table) return indexPath_;
    return table->convertToInternalIndexPath(*indexPath_);
}

void PZTableDataRow::setChecked(bool v) {
    // The mark is stored before the cell is looked up, so a row that has no cell at the moment
    // keeps it and fillCell applies it later.
    checked_ = v;
    auto cell = cell_.lock();
    if (!cell) return;
    if (v) {
        // The check mark and the row's own accessory image take turns: checking removes and hides
        // the image view, and unchecking shows it and puts it back.
        cell->setAccessoryView(nullptr);
        if (accessoryImageView_) accessoryImageView_->setHidden(true);
        cell->setAccessoryType(3);
    } else {
        cell->setAccessoryType(0);
        if (accessoryImageView_) {
            accessoryImageView_->setHidden(false);
            cell->setAccessoryView(accessoryImageView_);
        }
    }
}

void PZTableDataRow::setAccessoryImageName(std::string name) {
    accessoryImageName_ = std::move(name);
    // The old view is dropped even when the new name is empty, which is how the image is removed.
    // A cell already linked to the row is not touched here; it gets the new view from fillCell or
    // when the row is unchecked.
    accessoryImageView_.reset();
    if (accessoryImageName_.empty()) return;
    accessoryImageView_ = std::make_shared<platform::ImageView>();
    accessoryImageView_->setImage(platform::Image::imageNamed(accessoryImageName_));
    // A name that yields no image still leaves a view, just without a size fitted to it.
    if (accessoryImageView_->image()) accessoryImageView_->sizeToFit();
}

void PZTableDataRow::addChild(std::shared_ptr<PZTableDataRow> child) {
    // Null children are refused because removeChildWithRowID dereferences them unchecked.
    if (child) children_.push_back(std::move(child));
}

void PZTableDataRow::removeChild(const PZTableDataRow* child) {
    std::erase_if(children_, [child](const auto& c) { return c.get() == child; });
}

// Removes only the first child with that ID; children without a descriptor are passed over.
void PZTableDataRow::removeChildWithRowID(std::int32_t rowID) {
    auto it = std::find_if(children_.begin(), children_.end(), [rowID](const auto& c) {
        return c->itemDescriptor() && c->itemDescriptor()->entryRowID() == rowID;
    });
    if (it != children_.end()) children_.erase(it);
}

// The state lives in the cell's switch and not in the row. Without a linked cell of this class the
// answer is false, and setSwitchEnabled has no effect and is not remembered.
bool PZTableDataRow::switchEnabled() const {
    auto cell = std::dynamic_pointer_cast<PZTableViewSwitchSubtitleCell>(cell_.lock());
    return cell && cell->cellSwitch() && cell->cellSwitch()->isEnabled();
}

void PZTableDataRow::setSwitchEnabled(bool v) {
    auto cell = std::dynamic_pointer_cast<PZTableViewSwitchSubtitleCell>(cell_.lock());
    if (cell && cell->cellSwitch()) cell->cellSwitch()->setEnabled(v);
}

// The position is handed to the cell and not stored, so a row without a cell loses it.
void PZTableDataRow::setCellPosition(int position) {
    if (auto cell = cell_.lock()) cell->setPosition(position);
}

void PZTableDataRow::configureCell(const std::shared_ptr<PZTableViewCell>& cell) {
    if (cell) {
        cell->setCellStyle(cellStyle_);
        // shared_from_this needs a row owned by a shared_ptr, as the factories create it; for a
        // row on the stack it throws.
        cell->setDataRow(shared_from_this());
        cell->titleLabel()->setEnabled(!disabled_);
        cell->setUserInteractionEnabled(!disabled_);
        // The link has to be set before the cell is filled, because setters such as setChecked
        // reach the cell through cell_.
        cell_ = cell;
        if (!configureEditableCell(*cell)) fillCell(*cell);
    }
    // The table is called last, so it sees the finished cell and can still change it. It is also
    // called when there is no cell and then receives a null pointer.
    if (auto table = table_.lock()) table->pzTableDataRowConfigureCell(*this, cell.get());
}

// Returning true makes configureCell skip fillCell, so an editable cell gets its title and
// delegate here but no subtitle, image, accessory or control actions.
bool PZTableDataRow::configureEditableCell(PZTableViewCell& cell) {
    auto* editable = dynamic_cast<PZTableViewEditableCell*>(&cell);
    if (!editable) return false;
    editable->titleTextField()->setDelegate(this);
    editable->setTitle(title_);
    return true;
}

void PZTableDataRow::fillCell(PZTableViewCell& cell) {
    cell.setTitle(title_);
    // A badged cell takes only the title and accessory type 1; everything below, the check mark
    // included, is skipped for it.
    if (badgedCell_) {
        cell.setAccessoryType(1);
        return;
    }
    cell.setDetailText(subtitle_);
    if (image_ && cell.groupIcon()) {
        platform::Rect frame = cell.groupIcon()->frame();
        // The icon takes the image's size but keeps its vertical centre and its x. With y 10 and
        // height 20 the centre is 20, so an image of height 30 is placed at y 5.
        const double centre = frame.origin.y + frame.size.height / 2;
        frame.size = image_->size();
        frame.origin.y = centre - frame.size.height / 2;
        cell.groupIcon()->setFrame(frame);
        cell.groupIcon()->setImage(image_);
    }
    setSelectedAndUpdateCell(checked_);
    // A checked row gets type 3 even if it is also a disclosure row; type 1 is for unchecked
    // disclosure rows, and other rows get 0.
    cell.setAccessoryType(disclosureCell_ && !checked_ ? 1 : checked_ ? 3 : 0);
    cell.setAccessoryView(accessoryImageView_);
    if (switchCell_ || switchSubtitleCell_) {
        if (auto* switchCell = dynamic_cast<PZSwitchCellBase*>(&cell); switchCell && switchCell->cellSwitch())
            listenTo(*switchCell->cellSwitch(), &PZTableDataRow::switchValueChanged);
        if (switchSubtitleCell_ && cell.detailTextLabel2()) cell.detailTextLabel2()->setText(subtitle2_);
    }
    if (segmentedCell_) {
        if (auto* segmented = dynamic_cast<PZTableViewSegmentedCell*>(&cell); segmented && segmented->segmentedControl())
            listenTo(*segmented->segmentedControl(), &PZTableDataRow::segmentControlChangedValue);
    }
    if (expandable_) cell.setExpandable(true);
}

void PZTableDataRow::listenTo(platform::Control& control, void (PZTableDataRow::*action)(platform::Control&)) {
    // A reused cell may still name this row: one action per change.
    control.removeTarget(this);
    // The action holds the row weakly, so a control does not keep a row alive. If the row is gone
    // when the control changes, nothing happens.
    std::weak_ptr<PZTableDataRow> self = weak_from_this();
    control.addTarget(
        this,
        [self, action](platform::Control& sender) {
            if (auto row = self.lock()) ((*row).*action)(sender);
        },
        platform::ControlEventValueChanged);
}

void PZTableDataRow::switchValueChanged(platform::Control& sender) {
    auto* control = dynamic_cast<platform::Switch*>(&sender);
    if (!control) return;
    // A row without a descriptor gets one here, so that the switch state has somewhere to be kept.
    // From then on the row also takes part in look-ups by descriptor.
    if (!itemDescriptor_) itemDescriptor_ = PZItemDescriptor();
    itemDescriptor_->setOn(control->isOn());
}

void PZTableDataRow::segmentControlChangedValue(platform::Control& sender) {
    auto* control = dynamic_cast<platform::SegmentedControl*>(&sender);
    // Unlike the switch, a segment change is dropped when the row has no descriptor.
    if (control && itemDescriptor_) itemDescriptor_->setValue(control->selectedSegmentIndex());
}

bool PZTableDataRow::textFieldShouldChangeCharactersInRange(platform::TextField& field, platform::Range range,
                                                            const std::string& replacement) {
    // The change is tried on a copy of the text, so the field keeps its own text whatever the
    // answer is.
    std::string next = field.text();
    // A change whose text cannot be built is left to the field.
    if (!platform::TextInput::replaceUtf16(next, range, replacement)) return true;
    // The limit applies to the text after the change and counts UTF-16 units, so most emoji count
    // as two. With a limit of 5, adding such an emoji to "abcd" would make 6 and is refused.
    // Replacing a selection with a shorter text can pass even near the limit.
    return platform::TextInput::utf16Length(next) <= static_cast<long>(maximumCharacters_);
}

void PZTableDataRow::textFieldDidBeginEditing(platform::TextField&) {
    if (auto table = table_.lock()) table->pzTableDataRowDidBeginEditingAtIndexPath(*this, indexPath_);
}

void PZTableDataRow::textFieldDidEndEditing(platform::TextField& field) {
    // The new text goes only to the table; the row's title is not updated here.
    if (auto table = table_.lock()) table->pzTableDataRowDidEndEditingAtIndexPath(*this, indexPath_, field.text());
}

// --- fields by name ---------------------------------------------------------------

namespace {

using RowSetter = std::function<bool(PZTableDataRow&, const platform::Value&)>;

// The three makers below wrap a setter with a check of the value's kind. On a mismatch they return
// false without calling the setter, so the row stays unchanged.
template <class Set>
RowSetter flag(Set set) {
    return [set](PZTableDataRow& row, const platform::Value& v) {
        if (!v.isNumber()) return false;
        (row.*set)(v.boolValue());
        return true;
    };
}

template <class Set>
RowSetter text(Set set) {
    return [set](PZTableDataRow& row, const platform::Value& v) {
        if (!v.isString()) return false;
        (row.*set)(v.string());
        return true;
    };
}

// The value passes through a double, which is exact for 32-bit integers, and a fraction is cut off
// for integer fields: 3.9 becomes 3. It has to fit into T, because C++ does not define the
// conversion otherwise.
template <class T, class Set>
RowSetter number(Set set) {
    return [set](PZTableDataRow& row, const platform::Value& v) {
        if (!v.isNumber()) return false;
        (row.*set)(static_cast<T>(v.doubleValue()));
        return true;
    };
}

// Entries call the real setters, so their side effects apply: "checked" also updates a linked
// cell, and "accessoryImageName" builds the image view. A field listed here becomes available to
// PZTableDataGroup::setPropertyNamed as well.
const std::map<std::string, RowSetter>& rowFields() {
    static const std::map<std::string, RowSetter> fields = {
        {"title", text(&PZTableDataRow::setTitle)},
        {"subtitle", text(&PZTableDataRow::setSubtitle)},
        {"subtitle2", text(&PZTableDataRow::setSubtitle2)},
        {"cellNIBName", text(&PZTableDataRow::setCellNIBName)},
        {"accessoryImageName", text(&PZTableDataRow::setAccessoryImageName)},
        {"cellType", number<std::int32_t>(&PZTableDataRow::setCellType)},
        {"cellStyle", number<std::int32_t>(&PZTableDataRow::setCellStyle)},
        {"maximumCharacters", number<std::uint32_t>(&PZTableDataRow::setMaximumCharacters)},
        {"cellHeight", number<float>(&PZTableDataRow::setCellHeight)},
        {"leftMargin", number<float>(&PZTableDataRow::setLeftMargin)},
        {"disabled", flag(&PZTableDataRow::setDisabled)},
        {"selected", flag(&PZTableDataRow::setSelected)},
        {"checked", flag(&PZTableDataRow::setChecked)},
        {"disclosureCell", flag(&PZTableDataRow::setDisclosureCell)},
        {"editable", flag(&PZTableDataRow::setEditable)},
        {"deleteable", flag(&PZTableDataRow::setDeleteable)},
        {"expandable", flag(&PZTableDataRow::setExpandable)},
        {"selectionDismissesTableView", flag(&PZTableDataRow::setSelectionDismissesTableView)},
        {"multilineTitle", flag(&PZTableDataRow::setMultilineTitle)},
        {"movable", flag(&PZTableDataRow::setMovable)},
        {"liveMovable", flag(&PZTableDataRow::setLiveMovable)},
        {"switchCell", flag(&PZTableDataRow::setSwitchCell)},
        {"switchSubtitleCell", flag(&PZTableDataRow::setSwitchSubtitleCell)},
        {"segmentedCell", flag(&PZTableDataRow::setSegmentedCell)},
        {"badgedCell", flag(&PZTableDataRow::setBadgedCell)},
        {"hidden", flag(&PZTableDataRow::setHidden)},
        {"highlightingDisabled", flag(&PZTableDataRow::setHighlightingDisabled)},
    };
    return fields;
}

}  // namespace

// False means either an unknown name or a value of the wrong kind, and the row is unchanged in
// both cases. The result must keep depending on name and value alone, since setPropertyNamed tests
// them on an empty row first.
bool PZTableDataRow::setField(const std::string& name, const platform::Value& value) {
    const auto& fields = rowFields();
    auto it = fields.find(name);
    return it != fields.end() && it->second(*this, value);
}
