// The views beside the task row: the drawn row backgrounds, the titled list
// header, the movable disclosure cell's own touches and the plain cover.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Control.hpp"
#include "platform/ScreenRenderer.hpp"
#include "platform/TableView.hpp"
#include "platform/ViewController.hpp"
#include "platform/Window.hpp"
#include "tests/support/TestEnvironment.hpp"
#include "tests/ui/DrawOps.hpp"
#include "ui/DetailListCellBackground.hpp"
#include "ui/MovableDisclosureCell.hpp"
#include "ui/PZStyle.hpp"
#include "ui/TaskListCoverView.hpp"
#include "ui/TaskListHeaderS1.hpp"

using namespace drawops;
using platform::Color;
using platform::Rect;

namespace {

using TaskRowViewsTest = TestEnvironment;

// These strings have to match the recorded drawing operations letter for letter, because the tests
// compare whole lists of text.
std::string strokeColor(const Color& c) { return "stroke color " + c.description(); }
std::string fillRect(const Rect& r) { return "fill rect " + r.description(); }

}  // namespace

// The lists are compared in order, so the fill has to come before the lines or it would paint over
// them. The plain fill stops at 319 and leaves the last point to the edge, whose line one point
// wide around 319.5 covers 319 to 320. The selected fill runs the full 320, and the edge is drawn
// on top of it.
TEST_F(TaskRowViewsTest, TheRowBackgroundsDrawTheirFillTheRightEdgeAndTheSeparator) {
    const PZStyle& style = PZStyle::pzStyle();
    const Color edge = Color::rgba(0.95, 0.946, 0.938);
    const std::vector<std::string> rightEdge = {strokeColor(edge), move(319.5, 0), line(319.5, 44), "stroke path"};

    DetailListCellBackground plain(Rect(0, 0, 320, 44));
    std::vector<std::string> expected = {fillColor(*style.cellBackgroundColor()), fillRect(Rect(0, 0, 319, 44))};
    expected.insert(expected.end(), rightEdge.begin(), rightEdge.end());
    EXPECT_EQ(drawingOf(plain), expected);

    DetailListCellBackgroundHighlighted highlighted(Rect(0, 0, 320, 44));
    EXPECT_FALSE(highlighted.notebook());
    std::vector<std::string> selected = {fillColor(*style.cellHighlightColor()), fillRect(Rect(0, 0, 320, 44))};
    selected.insert(selected.end(), rightEdge.begin(), rightEdge.end());
    std::vector<std::string> withSeparator = selected;
    // The separator comes last. At 43.5 it lies in the bottom point of the 44 high row, for the
    // same reason as the edge at 319.5.
    for (const auto& op : {strokeColor(*style.detailListCellSeparatorColor()), move(0, 43.5), line(320, 43.5),
                           std::string("stroke path")})
        withSeparator.push_back(op);
    EXPECT_EQ(drawingOf(highlighted), withSeparator);

    // The notebook's selected row has no bottom separator; the flag redraws.
    const int draws = highlighted.drawCount();
    highlighted.setNotebook(true);
    EXPECT_TRUE(highlighted.needsDisplay());
    highlighted.displayIfNeeded();
    EXPECT_EQ(highlighted.drawCount(), draws + 1);
    EXPECT_EQ(highlighted.lastDrawing(), selected);
}

TEST_F(TaskRowViewsTest, TheListHeaderComesFromItsInterfaceFileWithItsTitle) {
    PZStyle::pzStyle();   // the theme registers the file when it is made
    EXPECT_TRUE(platform::InterfaceFile::exists(TaskListHeaderS1::kInterfaceFile));
    auto untitled = TaskListHeaderS1::taskListHeader();
    ASSERT_NE(untitled, nullptr);
    ASSERT_NE(untitled->title(), nullptr);
    EXPECT_EQ(untitled->title()->text(), "");
    // An empty title gives no line at all, not a blank one.
    EXPECT_TRUE(platform::ScreenRenderer::renderView(*untitled, 38).empty());

    auto header = TaskListHeaderS1::taskListHeaderWithTitle("Due Today");
    ASSERT_NE(header, nullptr);
    EXPECT_NE(header, untitled);   // a new header each time
    EXPECT_EQ(header->title()->text(), "Due Today");
    EXPECT_EQ(header->title()->superview(), header.get());
    EXPECT_EQ(platform::ScreenRenderer::renderView(*header, 38), std::vector<std::string>{"Due Today"});
    // Stretched with its list, the title stretches too.
    header->setFrame(Rect(0, 0, 480, 28));
    // The title takes 460 of the 480 points, so 20 remain beside it after the stretch.
    EXPECT_EQ(header->title()->frame().width(), 460);
}

namespace {

// A window with one table whose only row is a movable disclosure cell; the
// fixture is the cell's delegate and the table's, and records selections.
class MovableCellTest : public TestEnvironment,
                        public platform::TableViewDataSource,
                        public platform::TableViewDelegate {
protected:
    // The table gets its data source before the reload, and the layout then places the cell in the
    // window. The touches need that, because centre converts the cell's own coordinates to the
    // window's.
    void SetUp() override {
        TestEnvironment::SetUp();
        window = std::make_shared<platform::Window>(Rect(0, 0, 320, 480));
        table = std::make_shared<platform::TableView>(Rect(0, 0, 320, 480));
        window->addSubview(table);
        platform::Application::registerWindow(window);
        cell = std::make_shared<MovableDisclosureCell>();
        cell->setDelegate(this);
        cell->setTable(table);
        table->setDataSource(this);
        table->setDelegate(this);
        table->reloadData();
        table->layoutIfNeeded();
    }
    void TearDown() override {
        // The table holds the fixture as a plain pointer, so it lets go before the base class
        // tears down.
        table->setDataSource(nullptr);
        table->setDelegate(nullptr);
        TestEnvironment::TearDown();
    }
    int tableViewNumberOfRowsInSection(platform::TableView&, int) override { return 1; }
    platform::TableViewCellRef tableViewCellForRowAtIndexPath(platform::TableView&, platform::IndexPath) override {
        // The same cell is returned for every path, which works because the table has a single
        // row; the tests can so change the very cell that is on screen.
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(platform::TableView& t, platform::IndexPath path) override {
        // The cell makes this call itself and has to pass the table it was given through setTable.
        EXPECT_EQ(&t, table.get());
        selections.push_back(path);
    }
    platform::Point centre() const { return cell->convertPointToWindow({cell->bounds().midX(), cell->bounds().midY()}); }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::TableView> table;
    std::shared_ptr<MovableDisclosureCell> cell;
    std::vector<platform::IndexPath> selections;
};

}  // namespace

TEST_F(MovableCellTest, TheCellHighlightsAndReportsItsOwnSelection) {
    using Accessory = platform::TableViewCellAccessoryType;
    // Two separate rules: the accessory decides the highlight, which only the disclosure indicator
    // gives, and the end of the touch decides the report. A lifted touch is reported with any of
    // the three accessories, a cancelled one with none.
    struct Case {
        const char* name;
        Accessory accessory;
        bool cancelled;
        bool highlightedWhileDown;
        bool reported;
    } cases[] = {
        {"disclosure, lifted", Accessory::DisclosureIndicator, false, true, true},
        {"disclosure, cancelled", Accessory::DisclosureIndicator, true, true, false},
        {"no accessory, lifted", Accessory::None, false, false, true},
        {"check mark, lifted", Accessory::Checkmark, false, false, true},
        {"no accessory, cancelled", Accessory::None, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All the cases share one cell and one list, so selections left from the case before would
        // spoil the comparison.
        selections.clear();
        cell->setAccessoryType(c.accessory);
        ASSERT_TRUE(window->touchBegan(centre(), 1));
        EXPECT_EQ(cell->isHighlighted(), c.highlightedWhileDown);
        if (c.cancelled) window->touchCancelled(1.1);
        else window->touchEnded(centre(), 1.1);
        // Lifting and cancelling both take the highlight away, so no row stays lit after the
        // touch.
        EXPECT_FALSE(cell->isHighlighted());
        // Reported once, by the cell: the table selects nothing itself.
        const std::vector<platform::IndexPath> reported = c.reported ? std::vector<platform::IndexPath>{{0, 0}}
                                                                     : std::vector<platform::IndexPath>{};
        EXPECT_EQ(selections, reported);
        EXPECT_FALSE(table->indexPathForSelectedRow());
    }
}

TEST_F(MovableCellTest, WithoutADelegateOrATableNothingIsReported) {
    cell->setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    // The fixture is still the table's delegate, so an empty list also shows that the table does
    // not report the touch in the cell's place.
    cell->setDelegate(nullptr);
    window->touchBegan(centre(), 1);
    window->touchEnded(centre(), 1.1);
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_TRUE(selections.empty());

    // The cell only watches its table: gone, nothing is reported.
    cell->setDelegate(this);
    auto other = std::make_shared<platform::TableView>(Rect(0, 0, 320, 480));
    cell->setTable(other);
    // This drops the only owner, and the cell's table becomes null, so the cell does not keep it
    // alive. The cell still lies in the fixture's table but does not fall back on it, although its
    // delegate is set again.
    other.reset();
    EXPECT_EQ(cell->table(), nullptr);
    window->touchBegan(centre(), 2);
    window->touchEnded(centre(), 2.1);
    EXPECT_TRUE(selections.empty());
}

TEST_F(TaskRowViewsTest, ACoverTakesTheTouchesOnItAndShowsNothing) {
    auto window = std::make_shared<platform::Window>(Rect(0, 0, 320, 480));
    platform::Application::registerWindow(window);
    auto button = std::make_shared<platform::Button>(Rect(10, 10, 100, 30));
    button->setTitle("Add");
    int taps = 0;
    button->addTarget(this, [&taps](platform::Control&) { ++taps; }, platform::ControlEventTouchUpInside);
    window->addSubview(button);
    const platform::Point onButton{60, 25};
    window->touchBegan(onButton, 1);
    window->touchEnded(onButton, 1.1);
    // The first tap proves that the point hits the button, whose centre is 10 + 50 by 10 + 15. The
    // unchanged count further down can then only be due to the cover.
    ASSERT_EQ(taps, 1);

    auto cover = std::make_shared<TaskListCoverView>(Rect(0, 0, 320, 480));
    // Added after the button, the cover lies above it, and the hit test takes the topmost view.
    window->addSubview(cover);
    EXPECT_EQ(window->touchBegan(onButton, 2), cover.get());
    window->touchEnded(onButton, 2.1);
    EXPECT_EQ(taps, 1);
    // The cover takes touches without being seen: it records no drawing and adds no line to the
    // rendered screen.
    EXPECT_TRUE(drawingOf(*cover).empty());
    EXPECT_TRUE(platform::ScreenRenderer::renderView(*cover, 38).empty());
}
