/*
 * Checks cells, headers, footers, section shadows and a title button by comparing frames, image
 * names and recorded drawing operations with worked-out values. drawingOf turns a view's drawing
 * into a list of strings, so the order of path, colour, shadow and fill operations is part of what
 * is tested. Tables get their row counts from Sections, and the shadow tests reload the table
 * before shadow views are made for its sections. Recorded animations and string tables belong to
 * static platform classes, so tests that depend on them clear them first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numbers>

#include "platform/Device.hpp"
#include "platform/StringTable.hpp"
#include "platform/TableView.hpp"
#include "ui/CellS1.hpp"
#include "tests/support/TestEnvironment.hpp"
#include "tests/ui/DrawOps.hpp"
#include "ui/CellBaseS1.hpp"
#include "ui/MultiplyModeBlender.hpp"
#include "ui/PZStyle.hpp"
#include "ui/PZTitleBarButton.hpp"
#include "ui/TableHeaderViewS1.hpp"
#include "ui/TableViewS1.hpp"
#include "ui/TwoToneCell.hpp"

using namespace drawops;
using platform::Color;
using platform::Rect;
using ::testing::ElementsAreArray;

namespace {

// Angles are in radians: pi is the leftmost point of a circle, 3 * pi / 2 the point with the
// smallest y and pi / 2 the one with the largest.
constexpr double pi = std::numbers::pi;

using SectionEdges = TestEnvironment;

// A data source of fixed row counts per section.
class Sections : public platform::TableViewDataSource {
public:
    explicit Sections(std::vector<int> rows) : rows_(std::move(rows)) {}
    // The table is not told about the new counts, so a test calls reloadData after this.
    void setRows(std::vector<int> rows) { rows_ = std::move(rows); }
    int numberOfSectionsInTableView(platform::TableView&) override { return static_cast<int>(rows_.size()); }
    // The cast turns section -1 into a huge index and at() throws for it, as for a section past
    // the end. Code under test therefore has to check the section before it asks for the rows.
    int tableViewNumberOfRowsInSection(platform::TableView&, int section) override {
        return rows_.at(static_cast<size_t>(section));
    }
    platform::TableViewCellRef tableViewCellForRowAtIndexPath(platform::TableView&, platform::IndexPath) override {
        return std::make_shared<platform::TableViewCell>();
    }

private:
    std::vector<int> rows_;
};

// Gives "(none)" in three cases: a null view, a view that is not an ImageView, and an ImageView
// without an image. A test that must tell them apart has to check the view itself.
std::string imageName(const std::shared_ptr<platform::View>& view) {
    auto image = std::dynamic_pointer_cast<platform::ImageView>(view);
    return image && image->image() ? image->image()->name() : "(none)";
}

}  // namespace

TEST_F(SectionEdges, CellBaseTakesItsBackgroundsFromThePosition) {
    struct Case {
        int position;
        const char* normal;
        const char* highlighted;
    } cases[] = {
        {0, "background_cell_top.png", "background_cell_top_highlighted.png"},
        {5, "background_cell_only.png", "background_cell_only_highlighted.png"},
        {6, "background_cell_only.png", "background_cell_only_highlighted.png"},
        {7, "background_cell_only_no_shadow.png", "background_cell_only_highlighted_no_shadow.png"},
        {8, "(none)", "(none)"},
    };
    for (const auto& c : cases) {
        // A new cell per row keeps the backgrounds of one position from carrying over to the next.
        auto cell = std::make_shared<CellBaseS1>();
        cell->setPosition(c.position);
        EXPECT_EQ(cell->position(), c.position);
        EXPECT_EQ(imageName(cell->backgroundView()), c.normal) << c.position;
        EXPECT_EQ(imageName(cell->selectedBackgroundView()), c.highlighted) << c.position;
    }
    // Positions 5 and 6 must give the same result from image() in two separate cells, which is
    // more than the equal names checked in the loop.
    auto five = std::make_shared<CellBaseS1>(), six = std::make_shared<CellBaseS1>();
    five->setPosition(5);
    six->setPosition(6);
    EXPECT_EQ(std::dynamic_pointer_cast<platform::ImageView>(five->backgroundView())->image(),
              std::dynamic_pointer_cast<platform::ImageView>(six->backgroundView())->image());
}

// Position 3 selects the backgrounds, yet position() still answers 0. Code that needs the cell's
// place later cannot read it back from the cell.
TEST_F(SectionEdges, TwoToneCellTakesOnlyItsBackgrounds) {
    auto cell = std::make_shared<TwoToneCell>();
    cell->setPosition(3);
    ASSERT_TRUE(cell->backgroundView());
    ASSERT_TRUE(cell->selectedBackgroundView());
    EXPECT_EQ(cell->position(), 0);  // the position itself is not kept
    // The bottom file: the bottom background with the title area blended at its bottom-left corner.
    auto& parts = cell->backgroundView()->subviews();
    // Stops the test before parts[0] and parts[1] are read from a shorter list. The order matters
    // too: the image comes first and the blender after it.
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(imageName(parts[0]), "background_cell_bottom.png");
    auto blender = std::dynamic_pointer_cast<MultiplyModeBlender>(parts[1]);
    ASSERT_TRUE(blender);
    // The blender does keep the 3 that the cell itself does not report, and it needs it to choose
    // which corner to round.
    EXPECT_EQ(blender->position(), 3);
    EXPECT_EQ(imageName(cell->selectedBackgroundView()->subviews()[0]), "background_cell_bottom_highlighted.png");
}

TEST_F(SectionEdges, BlenderOverlayByPosition) {
    const double w = 120, h = 44;
    // The expected colour is read from the style, so a change of the style's colour does not break
    // this test.
    const std::string color = fillColor(*PZStyle::pzStyle().taskCellTitleOverlayColor());
    // With w = 120 and h = 44, position 0 runs from (0, 44) up to (0, 10), rounds the corner to
    // (10, 0) and goes on to (120, 0) and (120, 44). Position 3 rounds the corner between (0, 34)
    // and (10, 44) instead, position 5 rounds both left corners, and position 1 fills the plain
    // rectangle.
    struct Case {
        int position;
        std::vector<std::string> path;  // after the colour and blend mode; empty: nothing drawn
    } cases[] = {
        {0, {move(0, h), line(0, 10), arc(10, 10, 10, pi, 3 * pi / 2, false), line(w, 0), line(w, h), "close",
             "fill path"}},
        {1, {"fill rect " + Rect(0, 0, w, h).description()}},
        {3, {move(0, 0), line(0, h - 10), arc(10, h - 10, 10, pi, pi / 2, true), line(w, h), line(w, 0), "close",
             "fill path"}},
        {5, {move(0, 10), arc(10, 10, 10, pi, 3 * pi / 2, false), line(w, 0), line(w, h), line(10, h),
             arc(10, h - 10, 10, pi / 2, pi, false), "close", "fill path"}},
        {2, {}},
        {4, {}},
        {6, {}},
        {-1, {}},
    };
    for (const auto& c : cases) {
        MultiplyModeBlender blender(Rect(0, 0, w, h));
        blender.setPosition(c.position);
        std::vector<std::string> expected;
        // An empty path expects no operations whatever, so a blender that set the colour and blend
        // mode and then drew nothing would fail for positions 2, 4, 6 and -1.
        if (!c.path.empty()) {
            expected = {color, "blend multiply"};
            expected.insert(expected.end(), c.path.begin(), c.path.end());
        }
        EXPECT_THAT(drawingOf(blender), ElementsAreArray(expected)) << "position " << c.position;
    }
}

TEST_F(SectionEdges, BlenderFromAFileStartsInTheMiddleAndRedrawsOnlyOnAChange) {
    MultiplyModeBlender blender(Rect(0, 0, 100, 44));
    blender.awakeFromNib();
    EXPECT_EQ(blender.position(), 1);
    // Clears the pending redraw, so that the flag read after each setPosition below comes from
    // that call alone.
    blender.displayIfNeeded();
    EXPECT_FALSE(blender.needsDisplay());
    blender.setPosition(1);
    EXPECT_FALSE(blender.needsDisplay());
    blender.setPosition(5);
    EXPECT_TRUE(blender.needsDisplay());
}

TEST_F(SectionEdges, HeaderEdgeInsetByWidth) {
    const std::string fill = fillColor(*PZStyle::pzStyle().cellBackgroundColor());
    for (double width : {320.0, 321.0, 768.0}) {
        const double h = 22;
        // At width 320 the inset is 11 and e = 320 - 6 - 11 = 303; at 321 it is 17 and e = 298.
        // The arc of radius 6 starts at e, so the wider header's edge ends further left, at 304
        // against 309.
        const double inset = width > 320 ? 17 : 11;
        const double e = width - 6 - inset;
        TableHeaderViewS1 header(Rect(0, 0, width, h));
        const std::vector<std::string> expected = {
            move(-2, h - 0.5), line(e, h - 0.5), arc(e, h - 0.5 + 6, 6, 3 * pi / 2, 2 * pi, false),
            line(e + 6, h + 4), line(-2, h + 4), "close", shadow(0.81915, -0.57358, 3, Color::white(0, 0.2)),
            fill, "fill path", noShadow()};
        EXPECT_THAT(drawingOf(header), ElementsAreArray(expected)) << width;
    }
    // 320 is the last width of the narrow inset.
    TableHeaderViewS1 narrow(Rect(0, 0, 320, 10)), wide(Rect(0, 0, 321, 10));
    // Operation 1 is the line that follows the opening move. For a height of 10 it lies at 10 -
    // 0.5 = 9.5.
    EXPECT_EQ(drawingOf(narrow)[1], line(303, 9.5));
    EXPECT_EQ(drawingOf(wide)[1], line(298, 9.5));
}

TEST_F(SectionEdges, HomeHeaderAddsItsBandAndFooterDrawsTheBottomEdge) {
    HomeGroupTableHeader home(Rect(0, 0, 320, 20));
    TableHeaderViewS1 plain(Rect(0, 0, 320, 20));
    // The home header must first draw exactly what a plain header of the same size draws; its band
    // is appended after that. The band reaches 2 points past both sides, from -2 to 322.
    std::vector<std::string> expected = drawingOf(plain);
    for (const std::string& op : {move(-2, -4), line(322, -4), line(322, 0.5), line(-2, 0.5), std::string("close"),
                                  shadow(0, 1, 8, Color::white(0.25, 0.9)), fillColor(Color::white(0.85, 0.9)),
                                  std::string("fill path"), noShadow()})
        expected.push_back(op);
    EXPECT_THAT(drawingOf(home), ElementsAreArray(expected));

    // The right edge lies at 300 - 9 = 291. The arc around (285, -5.5) with radius 6 leads from
    // (291, -5.5) to (285, 0.5), and the bottom line runs back to -2. The shadow offset is the
    // header's with both signs turned round.
    const double w = 300;
    TableFooterViewS1 footer(Rect(0, 0, w, 10));
    EXPECT_THAT(drawingOf(footer),
                ElementsAreArray({move(-2, -11.5), line(w - 9, -11.5), line(w - 9, -5.5),
                                  arc(w - 15, -5.5, 6, 2 * pi, pi / 2, false), line(-2, 0.5), std::string("close"),
                                  shadow(-0.81915, 0.57358, 4.5, Color::white(0, 0.2)),
                                  fillColor(*PZStyle::pzStyle().cellBackgroundColor()), std::string("fill path"),
                                  noShadow()}));
}

TEST_F(SectionEdges, FooterBackgroundAndAnimatedHeader) {
    BackgroundTrackingFooter footer(Rect(0, 0, 320, 40));
    // Without this the new view could still be waiting for its first drawing, and needsDisplay
    // below would prove nothing about setShowBackground.
    footer.displayIfNeeded();
    footer.setShowBackground(true);
    EXPECT_EQ(footer.backgroundColor(), PZStyle::pzStyle().baseBackgroundColor());
    EXPECT_TRUE(footer.needsDisplay());
    footer.setShowBackground(false);
    EXPECT_EQ(footer.backgroundColor(), Color::clear());

    // Drawing the animated header hands it to its table again, which takes its new height.
    Sections source({2});
    auto table = std::make_shared<platform::TableView>(Rect(0, 0, 320, 400), platform::TableViewStyle::Grouped);
    table->setDataSource(&source);
    auto header = std::make_shared<TableHeaderAnimated>(Rect(0, 0, 320, 40));
    table->setTableHeaderView(header);
    table->reloadData();
    const double before = table->rectForSection(0).y();
    header->setFrame(Rect(0, 0, 320, 90));
    // Called for its side effect, so the result is dropped. The header grew from 40 to 90, and the
    // first section is expected 50 points lower once the drawing has handed the header back to the
    // table.
    drawingOf(*header);
    EXPECT_EQ(table->tableHeaderView(), header);
    EXPECT_EQ(header->superview(), table.get());
    EXPECT_EQ(table->rectForSection(0).y(), before + 50);
}

TEST_F(SectionEdges, SectionShadowsFollowTheSections) {
    Sections source({2, 3, 1});
    auto table = std::make_shared<TableViewS1>(Rect(0, 0, 320, 600));
    // The table gets a pointer to a local source. The source is declared first and so is destroyed
    // after the local table pointer.
    table->setDataSource(&source);
    table->reloadData();
    // Makes one shadow view per section, so the sections must already be known from reloadData.
    // The views start with height 0 at the origin, hence y = 88 rather than a place below a header
    // for the later ones once section 0 has its shadow.
    table->fillImagesArray();
    const auto& views = table->shadowViews();
    ASSERT_EQ(views.size(), 3u);
    // Taken from the image, so the expected frames follow the artwork's width.
    const double shadowWidth = views[0]->image()->size().width;
    for (const auto& view : views) {
        EXPECT_EQ(view->superview(), table.get());
        EXPECT_EQ(view->frame(), Rect(0, 0, shadowWidth, 0));
        EXPECT_EQ(view->image()->name(), "cell_middle_right_shadow.png");
    }

    // Placed below its header at the right edge; the later ones move down.
    table->setSectionShadow(0, 88);
    const double header0 = table->rectForHeaderInSection(0).maxY();
    EXPECT_EQ(views[0]->frame(), Rect(320 - shadowWidth, header0, shadowWidth, 88));
    EXPECT_EQ(views[1]->frame().y(), 88);
    EXPECT_EQ(views[2]->frame().y(), 88);

    // Expanded over 0.3 s from height 0.
    platform::ViewAnimation::clearRecorded();
    table->expandingSection(1, 40);
    const double header1 = table->rectForHeaderInSection(1).maxY();
    EXPECT_EQ(views[1]->frame(), Rect(320 - shadowWidth, header1, shadowWidth, 40));
    EXPECT_EQ(views[1]->autoresizingMask(), platform::AutoresizingFlexibleLeftMargin);
    EXPECT_EQ(views[2]->frame().y(), 88 + 40);
    EXPECT_EQ(views[0]->frame(), Rect(320 - shadowWidth, header0, shadowWidth, 88));
    auto animations = platform::ViewAnimation::recorded();
    ASSERT_EQ(animations.size(), 1u);
    EXPECT_EQ(animations[0].duration, 0.3);
    EXPECT_EQ(animations[0].delay, 0);

    // Collapsing the same section shrinks the shadow it grew and moves the later ones back.
    table->colapsingSection(1);
    EXPECT_EQ(views[1]->frame(), Rect(320 - shadowWidth, header1, shadowWidth, 0));
    EXPECT_EQ(views[2]->frame().y(), 88);
    EXPECT_EQ(views[0]->frame().height(), 88);
    animations = platform::ViewAnimation::recorded();
    ASSERT_EQ(animations.size(), 2u);
    EXPECT_EQ(animations[1].duration, 0.3);
}

TEST_F(SectionEdges, SectionsBeyondTheShadowViewsChangeNothing) {
    Sections source({1, 1});
    auto table = std::make_shared<TableViewS1>(Rect(0, 0, 320, 600));
    table->setDataSource(&source);
    table->reloadData();
    table->fillImagesArray();
    // The table grows past the shadow views made for it.
    source.setRows({1, 1, 2, 2});
    table->reloadData();
    const auto& views = table->shadowViews();
    ASSERT_EQ(views.size(), 2u);
    // Copies are needed because views refers to the table's own list, whose frames would change
    // along with any wrong move.
    std::vector<Rect> before = {views[0]->frame(), views[1]->frame()};

    platform::ViewAnimation::clearRecorded();
    // Sections 2 and 3 exist in the table but have no shadow view; 7 and -1 exist nowhere. In
    // either case the calls must return before they start an animation.
    for (int section : {2, 3, 7, -1}) {
        table->setSectionShadow(section, 30);
        table->expandingSection(section, 30);
        table->colapsingSection(section);
    }
    EXPECT_EQ(views[0]->frame(), before[0]);
    EXPECT_EQ(views[1]->frame(), before[1]);
    EXPECT_TRUE(platform::ViewAnimation::recorded().empty());

    // The last shadow view moves no view after it, though the table has more sections.
    table->setSectionShadow(1, 30);
    EXPECT_EQ(views[1]->frame().height(), 30);
    EXPECT_EQ(views[0]->frame(), before[0]);
}

TEST_F(SectionEdges, IndexPathValidity) {
    platform::TableView table;
    // With no data source there are no sections, so even the first path is invalid.
    EXPECT_FALSE(indexPathIsValid(table, {0, 0}));
    Sections source({2, 0, 1});
    table.setDataSource(&source);
    struct Case {
        int section, row;
        bool valid;
    } cases[] = {{0, 0, true}, {0, 1, true},  {0, 2, false}, {1, 0, false}, {2, 0, true},
                 {3, 0, false}, {-1, 0, false}, {0, -1, false}};
    // Section 0 has two rows, so row 1 is the last valid one and row 2 is not. Section 1 is empty,
    // which makes its row 0 invalid. No reloadData is called after the source is set, so the
    // answers may not depend on one.
    for (const auto& c : cases)
        EXPECT_EQ(indexPathIsValid(table, {c.section, c.row}), c.valid) << c.section << "." << c.row;
}

TEST_F(SectionEdges, TitleButtonShowsTheLocalizedTitleAtItsWidth) {
    const auto bundle = root() / "bundle";
    std::filesystem::create_directories(bundle / "de.lproj");
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before a title is looked up. The folder is created first because an ofstream does not make
    // directories.
    std::ofstream(bundle / "de.lproj" / "Localizable.strings") << "\"Tasks\" = \"Aufgabenliste\";\n";
    platform::Paths::setBundle(bundle.string());
    platform::StringTable::clearCache();

    auto button = std::make_shared<PZTitleBarButton>(Rect(40, 0, 100, 44));
    button->awakeFromNib();
    button->setTitle("Tasks");
    button->layoutIfNeeded();
    // A reference to the button's own label, so the checks after the change of language read the
    // new text and frame.
    const auto& label = *button->titleLabel();
    EXPECT_EQ(label.text(), "Tasks");
    auto widthOf = [&](const std::string& text) {
        return platform::TextMeasure::sizeWithFont(text, label.font()).width + 6;
    };
    // The given width of 100 gives way to the text's width plus 6, while the origin and the height
    // of 44 stay.
    EXPECT_EQ(button->frame(), Rect(40, 0, widthOf("Tasks"), 44));
    EXPECT_EQ(label.frame(), Rect(0, 0, widthOf("Tasks"), 44));

    // A change of locale shows the title in the new interface language.
    platform::Device::setPreferredLanguages({"de"});
    platform::Device::setLocaleIdentifier("de_DE");
    button->layoutIfNeeded();
    EXPECT_EQ(label.text(), "Aufgabenliste");
    EXPECT_EQ(button->frame().width(), widthOf("Aufgabenliste"));
    EXPECT_EQ(label.frame().width(), widthOf("Aufgabenliste"));

    EXPECT_THAT(drawingOf(*button), ElementsAreArray({fillColor(Color::rgba(1, 0, 0, 0.2)),
                                                      "fill rect " + button->bounds().description()}));
}
