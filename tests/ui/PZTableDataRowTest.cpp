/*
 * Exercises the row model by building rows and their data and reading them back. A factory call
 * sends its second argument to one place: a descriptor goes to the item descriptor, while a plain
 * value or a record goes to the user data. The remaining tests cover a row built with no arguments
 * and the equality of row data, where each pair is compared in both directions.
 */
#include <gtest/gtest.h>

#include "store/DBModelObject.hpp"
#include "ui/PZTableDataRow.hpp"

namespace {

// Returns a new object on each call, so two records with row id 4 are different pointers. The
// equality cases built from them pass only when records compare by row id.
std::shared_ptr<DBModelObject> recordWithRowID(std::uint32_t rowid) {
    auto record = std::make_shared<DBModelObject>();
    record->setRowid(rowid);
    return record;
}

}  // namespace

TEST(TableDataRow, TitleAndDataGoWhereTheirKindBelongs) {
    auto descriptor = PZItemDescriptor::pzItemDescripterWithTypeGroupID(1, 7, "Sound", 102);
    auto soundRow = PZTableDataRow::pzTableViewRowWithTitle("Bell", descriptor);
    EXPECT_EQ(soundRow->title(), "Bell");
    ASSERT_TRUE(soundRow->itemDescriptor());
    EXPECT_EQ(soundRow->itemDescriptor()->groupID(), 7);
    EXPECT_TRUE(soundRow->userData().isNull());

    auto valueRow = PZTableDataRow::pzTableViewRowWithTitle("Five", 5);
    EXPECT_FALSE(valueRow->itemDescriptor());
    EXPECT_EQ(valueRow->userData(), PZRowData(5));
    EXPECT_EQ(valueRow->userData().value().intValue(), 5);

    // A record and a value exclude each other inside the row data: with a record set, value() is
    // null. The row id 3 is read back through the stored record.
    auto recordRow = PZTableDataRow::pzTableViewRowWithTitle("Home", recordWithRowID(3));
    EXPECT_FALSE(recordRow->itemDescriptor());
    ASSERT_TRUE(recordRow->userData().record());
    EXPECT_EQ(recordRow->userData().record()->rowid(), 3u);
    EXPECT_TRUE(recordRow->userData().value().isNull());
}

TEST(TableDataRow, DefaultsAreNoneAndZero) {
    PZTableDataRow row;
    EXPECT_FALSE(row.isDeleteable());
    EXPECT_FALSE(row.isLiveMovable());
    EXPECT_FALSE(row.isMultilineTitle());
    EXPECT_EQ(row.cellType(), 0);
    EXPECT_EQ(row.cellHeight(), 0);
    EXPECT_EQ(row.leftMargin(), 0);
    EXPECT_EQ(row.cell(), nullptr);
    EXPECT_FALSE(row.internalIndexPath());
    row.setIndexPath(platform::IndexPath::indexPathForRow(2, 1));
    EXPECT_EQ(row.internalIndexPath(), platform::IndexPath::indexPathForRow(2, 1));
}

TEST(TableDataRow, DataEquality) {
    struct Case {
        PZRowData a, b;
        bool equal;
    } cases[] = {
        {PZRowData(), PZRowData(), true},
        {PZRowData(2), PZRowData(2.0), true},  // numbers compare as numbers
        {PZRowData("a"), PZRowData("b"), false},
        {PZRowData(recordWithRowID(4)), PZRowData(recordWithRowID(4)), true},
        {PZRowData(recordWithRowID(4)), PZRowData(recordWithRowID(5)), false},
        {PZRowData(recordWithRowID(4)), PZRowData(4), false},  // a record is no value
        {PZRowData(std::shared_ptr<DBModelObject>()), PZRowData(), true},
        {PZRowData(PZItemDescriptor::pzItemDescripterWithType(1, 101)),
         PZRowData(PZItemDescriptor::pzItemDescripterWithType(1, 101)), true},
        {PZRowData(PZItemDescriptor::pzItemDescripterWithType(1, 101)),
         PZRowData(PZItemDescriptor::pzItemDescripterWithType(1, 102)), false},
    };
    // The counter names the failing entry, since the cases carry no text of their own.
    int i = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << "case " << i;
        EXPECT_EQ(c.b == c.a, c.equal) << "case " << i;
        ++i;
    }
}
