#pragma once
// A window holding a table whose rows show the cells a test gives it, a
// delegate that records selections and lays the delete cover over the
// window, a data source that records committed deletes, and font metrics of
// one point per character with a line as tall as the font's size.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "platform/Font.hpp"
#include "platform/TableView.hpp"
#include "platform/Window.hpp"
#include "tests/support/TestEnvironment.hpp"
#include "ui/PZCustomDeleteCoverView.hpp"
#include "ui/PZTableDataRow.hpp"
#include "ui/PZTableViewDeletableCell.hpp"

struct PointMetrics : platform::FontMetrics {
    double advance(const platform::Font&, char32_t) const override { return 1; }
    double lineHeight(const platform::Font& font) const override { return font.pointSize; }
};

class CellTable : public TestEnvironment,
                  public platform::TableViewDataSource,
                  public platform::TableViewDelegate,
                  public PZCellEditingDelegate {
protected:
    void SetUp() override {
        TestEnvironment::SetUp();
        platform::FontMetrics::setShared(std::make_shared<PointMetrics>());
        window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 480));
        table = std::make_shared<platform::TableView>(platform::Rect(0, 0, 320, 480));
        window->addSubview(table);
        platform::Application::registerWindow(window);
        table->setDataSource(this);
        table->setDelegate(this);
    }
    void TearDown() override {
        table->setDataSource(nullptr);
        table->setDelegate(nullptr);
        TestEnvironment::TearDown();
    }

    // Shows `cell` in row `row` of section 0 for `data` (the row's index path is set).
    template <class Cell>
    std::shared_ptr<Cell> show(std::shared_ptr<Cell> cell, std::shared_ptr<PZTableDataRow> data, int row) {
        data->setIndexPath(platform::IndexPath::indexPathForRow(row, 0));
        data->setCell(cell);
        cell->setDataRow(data);
        cells[row] = cell;
        table->reloadData();
        table->layoutIfNeeded();
        cell->layoutIfNeeded();
        return cell;
    }
    // A tap at a window location: down, then up at another location (or the same).
    void touch(platform::Point down, platform::Point up, double time) {
        window->touchBegan(down, time);
        window->touchEnded(up, time + 0.1);
    }
    platform::Point centreOf(const platform::View& view) const {
        return view.convertPointToWindow({view.bounds().midX(), view.bounds().midY()});
    }

    // --- data source ---------------------------------------------------------------
    int tableViewNumberOfRowsInSection(platform::TableView&, int) override { return static_cast<int>(cells.size()); }
    platform::TableViewCellRef tableViewCellForRowAtIndexPath(platform::TableView&, platform::IndexPath path) override {
        return cells.at(path.row);
    }
    bool respondsToCommitEditingStyle() const override { return true; }
    void tableViewCommitEditingStyle(platform::TableView& t, platform::TableViewCellEditingStyle style,
                                     platform::IndexPath path) override {
        commits.push_back({style, path});
    }

    // --- delegate ------------------------------------------------------------------
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, platform::IndexPath path) override {
        selections.push_back(path);
    }
    void cellWillBeginEditing(PZTableViewDeletableCell& cell, platform::Rect deleteButtonRect) override {
        cover = std::make_shared<PZCustomDeleteCoverView>(window->bounds());
        cover->setBackgroundColor(platform::Color::clear());
        window->addSubview(cover);
        cover->setDeleteButtonRect(cell.convertRect(deleteButtonRect, cover.get()));
        cover->setDelegate(std::dynamic_pointer_cast<PZCustomDeleteCoverViewCellDelegate>(cell.shared_from_this()));
        coverRects.push_back(deleteButtonRect);
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::TableView> table;
    std::map<int, platform::TableViewCellRef> cells;
    std::vector<platform::IndexPath> selections;
    std::vector<std::pair<platform::TableViewCellEditingStyle, platform::IndexPath>> commits;
    std::shared_ptr<PZCustomDeleteCoverView> cover;
    std::vector<platform::Rect> coverRects;
};
