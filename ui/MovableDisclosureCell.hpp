#pragma once
// A grouped cell that opens something (a disclosure row) and can still be
// moved: it handles its own touches instead of leaving them to its table, so
// that it answers a tap also while the table edits (and selects nothing).
// With the disclosure indicator a touch that begins highlights it and a
// cancelled one takes the highlight away; when a touch ends the highlight
// goes and, if the cell was highlighted or carries another accessory, the
// delegate is told the row was selected. Main thread.

#include <memory>

#include "platform/TableView.hpp"
#include "ui/CellBaseS1.hpp"

class MovableDisclosureCell : public CellBaseS1 {
public:
    explicit MovableDisclosureCell(platform::TableViewCellStyle style = platform::TableViewCellStyle::Default,
                                   std::string reuseIdentifier = "")
        : CellBaseS1(style, std::move(reuseIdentifier)) {}
    std::string kindName() const override { return "MovableDisclosureCell"; }

    // Told of the selection; not owned.
    platform::TableViewDelegate* delegate() const { return delegate_; }
    void setDelegate(platform::TableViewDelegate* delegate) { delegate_ = delegate; }
    // The table the selection is reported for. The table keeps its cells, so
    // the cell only watches it.
    std::shared_ptr<platform::TableView> table() const { return table_.lock(); }
    void setTable(const std::shared_ptr<platform::TableView>& table) { table_ = table; }

    void touchesBegan(const platform::Touch& touch, const platform::Event& event) override;
    void touchesEnded(const platform::Touch& touch, const platform::Event& event) override;
    void touchesCancelled(const platform::Touch& touch, const platform::Event& event) override;

private:
    bool disclosure() const { return accessoryType() == platform::TableViewCellAccessoryType::DisclosureIndicator; }

    platform::TableViewDelegate* delegate_ = nullptr;
    std::weak_ptr<platform::TableView> table_;
};
