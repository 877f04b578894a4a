/*
 * Builds small view trees out of the platform's controllers and views, prints them with
 * ScreenRenderer and compares the text with what a terminal should show. Most tests put a root
 * controller in a window, make it key and visible, then render the window; two call renderView on
 * a bare view to get plain lines without a frame. The list controllers here supply rows whose
 * cells carry the feature under test. Where a test scrolls, taps or types, it goes through the
 * table or through Driver::run, and renders again afterwards, because each string is a picture of
 * one moment.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/AlertView.hpp"
#include "platform/Control.hpp"
#include "platform/DrawnCopyView.hpp"
#include "platform/Driver.hpp"
#include "platform/NavigationController.hpp"
#include "platform/PopoverController.hpp"
#include "platform/ScreenRenderer.hpp"
#include "platform/SearchBar.hpp"
#include "platform/SearchDisplayController.hpp"
#include "platform/SplitViewController.hpp"
#include "platform/TabBarController.hpp"
#include "platform/TableViewController.hpp"
#include "platform/TextField.hpp"
#include "tests/platform/ToolkitFixture.hpp"

using namespace platform;

namespace {

// A grouped settings-like list: a checked row, a disclosure row, a switch row.
struct SettingsList : TableViewController {
    SettingsList() : TableViewController(TableViewStyle::Grouped) { setTitle("Settings"); }
    // Rows are addressed as [section.row] in the picture, so these counts give the addresses 0.0,
    // 0.1 and 1.0 that the test expects.
    int numberOfSectionsInTableView(TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(TableView&, int s) override { return s == 0 ? 2 : 1; }
    std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, int s) override {
        return s == 0 ? "Start Page" : "Sync";
    }
    // Every call builds a new cell, so nothing set on a cell outlives it; each mark must follow
    // from the index path alone.
    TableViewCellRef tableViewCellForRowAtIndexPath(TableView& t, IndexPath p) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "");
        if (p.section == 0) {
            cell->textLabel().setText(p.row == 0 ? "Hotlist" : "Folders");
            cell->setAccessoryType(p.row == 0 ? TableViewCellAccessoryType::Checkmark
                                              : TableViewCellAccessoryType::DisclosureIndicator);
            // Only the second row has a detail text, which is drawn two spaces after the title:
            // "Folders  3".
            if (p.row == 1) cell->detailTextLabel().setText("3");
        } else {
            cell->textLabel().setText("Sync at start");
            auto sw = std::make_shared<Switch>();
            sw->setOn(true);
            // A switch as accessory view is drawn at the right edge, where the other section has
            // its check mark and arrow, as "[ON ]".
            cell->setAccessoryView(sw);
        }
        return cell;
    }
};

class ToolkitRendererTest : public ToolkitFixture {};

}  // namespace

// Compares a whole screen character for character, so a change to spacing, rules or marks anywhere
// in the bar, the table or the tabs shows here. The later checks look only for the parts that a
// tap and an alert change.
TEST_F(ToolkitRendererTest, AGroupedTableInANavigationStackInATab) {
    auto settings = std::make_shared<SettingsList>();
    settings->navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(BarButtonSystemItem::Edit));
    auto settingsNav = std::make_shared<NavigationController>(settings);
    settingsNav->setTitle("Settings");
    auto tasks = std::make_shared<ViewController>();
    tasks->setTitle("Tasks");
    // The badge comes out in brackets after the tab's title: "Tasks (4)".
    tasks->tabBarItem().setBadgeValue("4");
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({tasks, settingsNav});
    // Index 1 is settingsNav, the second controller given above, so its title is the one between
    // asterisks and its table fills the page.
    tabs->setSelectedIndex(1);
    auto window = std::make_shared<Window>(Screen::bounds());
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();

    // The frame is 42 columns wide: 40 inside and a border on either side. An empty line parts the
    // two groups, and the tab titles are centred as one piece.
    EXPECT_EQ(ScreenRenderer::render(*window),
              "+----------------------------------------+\n"
              "|                Settings         [Edit] |\n"
              "| -------------------------------------- |\n"
              "| Start Page                             |\n"
              "|  [0.0] Hotlist                       ✓ |\n"
              "|  [0.1] Folders  3                    > |\n"
              "|                                        |\n"
              "| Sync                                   |\n"
              "|  [1.0] Sync at start             [ON ] |\n"
              "| -------------------------------------- |\n"
              "|         Tasks (4) | *Settings*         |\n"
              "+----------------------------------------+\n");

    // The tapped row is marked with an asterisk that takes the place of a leading blank: "|
    // [0.1]" becomes "| *[0.1]", so the columns after it do not move.
    settings->tableView().tapRow({0, 1});
    // The alert is never added to this window by hand, yet rendering the window must show it,
    // under a heading of its own.
    auto alert = AlertView::create("Sync Needed", "Please sync.", nullptr, "OK");
    alert->show();
    std::string text = ScreenRenderer::render(*window);
    EXPECT_NE(text.find("| *[0.1] Folders"), std::string::npos) << text;
    EXPECT_NE(text.find("  alert:\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[OK]"), std::string::npos) << text;
}

// Between the margins the bar has 38 columns, and "< Synchronization" takes 17 of them. Equal
// sides of 17 would leave 4, too few for the 12 of "Account Info", so the title is centred in the
// 21 columns right of the back button: 4 blanks before it and 5 after.
TEST_F(ToolkitRendererTest, ATitleTooLongBetweenEqualSidesTakesWhatTheShorterSideLeaves) {
    auto page = std::make_shared<ViewController>();
    page->setTitle("Synchronization");
    auto nav = std::make_shared<NavigationController>(page);
    auto pushed = std::make_shared<ViewController>();
    pushed->setTitle("Account Info");
    // The push is what gives the bar its back button, which is named after the page below and not
    // after the pushed one.
    nav->pushViewController(pushed, false);
    auto window = std::make_shared<Window>(Screen::bounds());
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    std::string text = ScreenRenderer::render(*window);
    EXPECT_NE(text.find("| < Synchronization    Account Info      |"), std::string::npos) << text;

    // A new title shows at the next render with no other call. "Info" is centred in the same 21
    // columns, with 8 blanks before it and 9 after, then the margin.
    pushed->setTitle("Info");
    text = ScreenRenderer::render(*window);
    EXPECT_NE(text.find("| < Synchronization        Info          |"), std::string::npos) << text;
    // Without the back button the title is in the middle of the bar.
    ASSERT_TRUE(nav->popViewControllerAnimated(false));
    // With nothing on either side the 15 columns of the title are centred in all 38: 11 blanks
    // before and 12 after, the odd one going to the right.
    text = ScreenRenderer::render(*window);
    EXPECT_NE(text.find("|            Synchronization             |"), std::string::npos) << text;
}

// Widths are in terminal columns, not bytes or characters: an ideograph takes two columns and the
// ellipsis one.
TEST_F(ToolkitRendererTest, TextIsCutAndPaddedByTerminalColumns) {
    EXPECT_EQ(ScreenRenderer::displayWidth("日本"), 4);
    EXPECT_EQ(ScreenRenderer::fit("abcdef", 4), "abc…");
    // The ellipsis leaves 3 of the 4 columns. The first ideograph takes 2 and a second would need
    // 4, so the text stops at 3 columns with its ellipsis, and one blank fills the gap to keep the
    // width exact.
    EXPECT_EQ(ScreenRenderer::fit("日本語", 4), "日…" " ");
    EXPECT_EQ(ScreenRenderer::fit("ab", 4), "ab  ");
}

TEST_F(ToolkitRendererTest, ATabletShowsMasterAndDetailSideBySideAndPopoversBelow) {
    // The kind has to be set before Screen::bounds() is asked for the window's size below, or the
    // window would not get the tablet's 768 points.
    Device::setKind(DeviceKind::Tablet);
    struct Pane : ViewController {
        Pane(const std::string& title, const std::string& text) {
            setTitle(title);
            // The text is kept in the object because the label that shows it is made only in
            // loadView.
            text_ = text;
        }
        void loadView() override {
            auto v = std::make_shared<View>(Rect(0, 0, 320, 400));
            auto l = std::make_shared<Label>(Rect(0, 0, 300, 20));
            l->setText(text_);
            v->addSubview(l);
            setView(v);
        }
        std::string text_;
    };
    auto master = std::make_shared<NavigationController>(std::make_shared<Pane>("Lists", "All Tasks"));
    auto detail = std::make_shared<NavigationController>(std::make_shared<Pane>("Buy milk", "Due today"));
    auto split = std::make_shared<SplitViewController>();
    split->setViewControllers({master, detail});
    auto window = std::make_shared<Window>(Screen::bounds());
    window->setRootViewController(split);
    window->makeKeyAndVisible();
    auto pop = std::make_shared<PopoverController>(std::make_shared<Pane>("Pick", "Tomorrow"));
    // At 8 points a column (768 points give 96), a content width of 160 makes the 20 dashes of the
    // popover's box expected below.
    pop->setPopoverContentSize({160, 100});
    pop->presentPopoverFromRect(Rect(10, 10, 10, 10), window.get(), PopoverArrowDirectionAny, false);

    std::string text = ScreenRenderer::render(*window);
    std::istringstream lines(text);
    std::string first, second, third;
    std::getline(lines, first);
    std::getline(lines, second);
    std::getline(lines, third);
    // size() counts bytes, which equals columns here because the top border is plain ASCII.
    EXPECT_EQ(first.size(), 98u) << "96 columns for 768 points, and the frame";
    EXPECT_NE(second.find("Lists"), std::string::npos) << text;
    // The rule between the two panes has a blank on either side, so it cannot be mistaken for the
    // frame's own borders at the ends of the line.
    EXPECT_NE(second.find(" | "), std::string::npos) << text;
    EXPECT_NE(second.find("Buy milk"), std::string::npos) << text;
    EXPECT_NE(text.find("All Tasks"), std::string::npos);
    EXPECT_NE(text.find("Due today"), std::string::npos);
    EXPECT_NE(text.find("  popover:\n  +--------------------+\n  | Tomorrow"), std::string::npos) << text;
}

namespace {

// A check box of the application's own: it says whether it is ticked.
struct DrawnTickBox : Control {
    bool ticked = false;
    // An optional holding false still holds a value, and that is what makes an unticked box show
    // as "[ ]".
    std::optional<bool> checkMark() const override { return ticked; }
};

struct ChecklistList : TableViewController {
    ChecklistList() : TableViewController(TableViewStyle::Plain) { setTitle("Errands"); }
    int tableViewNumberOfRowsInSection(TableView&, int) override { return 2; }
    TableViewCellRef tableViewCellForRowAtIndexPath(TableView&, IndexPath p) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "");
        cell->textLabel().setText(p.row == 0 ? "Buy milk" : "Call the bank");
        auto box = std::make_shared<DrawnTickBox>();
        // Only the second row is ticked, so one screen shows both states.
        box->ticked = p.row == 1;
        box->setFrame(Rect(0, 0, 30, 30));
        // The box goes into the content view, at its left edge, and not into the accessory view;
        // the picture still has it at the right end of the row.
        cell->contentView().addSubview(box);
        return cell;
    }
};

}  // namespace

// A view that gives its own picture stands for its whole subtree: its lines are printed as they
// are, and its subviews add nothing.
TEST_F(ToolkitRendererTest, APictureOfSeveralLinesShowsLineByLine) {
    struct Grid : View {
        using View::View;
        // The line break splits this into two lines, and the blanks at the start of each must
        // survive, since they hold the columns of the grid in place.
        std::string textPicture() const override { return "  1  2\n [3]  4"; }
    };
    auto root = std::make_shared<View>(Rect(0, 0, 320, 100));
    auto title = std::make_shared<Label>(Rect(0, 0, 320, 20));
    title->setText("March 2026");
    root->addSubview(title);
    auto grid = std::make_shared<Grid>(Rect(0, 20, 320, 80));
    // What lies over the picture (its buttons) is not drawn again.
    auto day = std::make_shared<Button>(Rect(0, 0, 46, 40));
    // Without this label the button would have no text at all, and its absence from the picture
    // would prove nothing.
    day->setAccessibilityLabel("1");
    grid->addSubview(day);
    root->addSubview(grid);
    // The lines come back without frame, margins or padding up to the 38 columns, so they can be
    // compared as short strings.
    EXPECT_EQ(ScreenRenderer::renderView(*root, 38), (std::vector<std::string>{"March 2026", "  1  2", " [3]  4"}));
}

// Goes through the life of a cover in order: no copy yet, a copy over the whole list, hidden, too
// small, and last a copy of an empty view. Each step relies on the state the one before it left.
TEST_F(ToolkitRendererTest, ADrawnCopyShowsInPlaceOfTheViewsItCovers) {
    auto root = std::make_shared<View>(Rect(0, 0, 320, 100));
    auto title = std::make_shared<Label>(Rect(0, 0, 320, 20));
    title->setText("Tasks");
    root->addSubview(title);
    auto list = std::make_shared<View>(Rect(0, 20, 320, 80));
    auto row = std::make_shared<Label>(Rect(0, 0, 320, 20));
    row->setText("alpha");
    list->addSubview(row);
    root->addSubview(list);
    // The cover takes exactly the list's frame and is added last, so it lies over the list, while
    // the title above stays outside it.
    auto cover = std::make_shared<DrawnCopyView>(list->frame());
    root->addSubview(cover);
    // Before its first copy a cover shows nothing and hides nothing.
    EXPECT_EQ(ScreenRenderer::renderView(*root, 38), (std::vector<std::string>{"Tasks", "alpha"}));

    // The size is in points and the scale is kept beside it: the image reports 320 x 180 at 2, not
    // 640 x 360.
    cover->drawCopyOf(*list, {320, 180}, 2);
    ASSERT_NE(cover->image(), nullptr);
    EXPECT_EQ(cover->image()->size(), (Size{320, 180}));
    EXPECT_EQ(cover->image()->scale(), 2);
    // The live row changes after the copy was taken, so from here on "alpha" can come only from
    // the copy and "beta" only from the list.
    row->setText("beta");
    // The copy stands where the list is; what it does not cover still shows.
    EXPECT_EQ(ScreenRenderer::renderView(*root, 38), (std::vector<std::string>{"Tasks", "alpha"}));
    // Hidden, or leaving part of the list uncovered, the live list shows.
    cover->setHidden(true);
    EXPECT_EQ(ScreenRenderer::renderView(*root, 38), (std::vector<std::string>{"Tasks", "beta"}));
    cover->setHidden(false);
    // The list reaches from 20 to 100 and the cover now from 20 to 60. The row itself is still
    // under the cover, but the list as a whole is not, and that is what brings the live text back.
    cover->setFrame(Rect(0, 20, 320, 40));
    const auto partly = ScreenRenderer::renderView(*root, 38);
    EXPECT_NE(std::find_if(partly.begin(), partly.end(),
                           [](const std::string& l) { return l.find("beta") != std::string::npos; }),
              partly.end());
    // A copy of a view that shows nothing is one blank line.
    auto empty = std::make_shared<View>(Rect(0, 0, 320, 20));
    // The new copy replaces the old one: picture() has no lines, while textPicture() gives a
    // single blank and not an empty string.
    cover->drawCopyOf(*empty, {320, 120}, 1);
    EXPECT_EQ(cover->picture(), std::vector<std::string>{});
    EXPECT_EQ(cover->textPicture(), " ");
}

TEST_F(ToolkitRendererTest, ACheckBoxShowsWhetherItIsTicked) {
    auto list = std::make_shared<ChecklistList>();
    auto window = std::make_shared<Window>(Screen::bounds());
    window->setRootViewController(list);
    window->makeKeyAndVisible();
    const std::string text = ScreenRenderer::render(*window);
    // Matching from border to border also checks the place of the box: both boxes end in the same
    // column though the titles have 8 and 13 letters.
    EXPECT_NE(text.find("|  [0.0] Buy milk                    [ ] |"), std::string::npos) << text;
    EXPECT_NE(text.find("|  [0.1] Call the bank               [x] |"), std::string::npos) << text;
}

// Only the control character itself is replaced; the printable rest of an escape sequence stays as
// text. Each replacement takes one column, which is what keeps the frame straight.
TEST_F(ToolkitRendererTest, ControlCharactersFromOutsideShowAsOneColumnPictures) {
    struct Case {
        std::string text, shown;
    };
    // The NUL case passes its length, 5, because a string made from a bare literal would end at
    // the NUL. The form feed case is split into two literals because the hex escape before "ff"
    // would otherwise take in those letters as digits.
    const Case cases[] = {
        {"\x1b]0;owned\x07", "␛]0;owned␇"},
        {"\x1b[2J", "␛[2J"},
        {"a\tb\rc", "a␉b␍c"},
        {"del\x7f", "del␡"},
        {"c1\xc2\x9b", "c1\xef\xbf\xbd"},  // a C1 control (CSI) as the replacement mark
        {std::string("nul\0x", 5), "nul␀x"},
        // Direction controls (an override, an isolate, the right-to-left mark) would reorder the line.
        {"abc\u202edef", "abc\ufffddef"},
        {"\u2067x\u2069", "\ufffdx\ufffd"},
        {"a\u200fb", "a\ufffdb"},
        // Line and paragraph separators past ASCII's would start a line for a reader that splits as Unicode does.
        {"a\u2028b", "a␤b"},
        {"a\u2029b", "a␤b"},
        {"nel\u0085", "nel␤"},
        {"vt\x0b" "ff\x0c", "vt␋ff␌"},
    };
    for (const auto& c : cases) {
        const std::string& text = c.text;
        // The padding is worked out from columns, since the pictures are several bytes each. The
        // longest case shows 10 columns and gets 2 blanks, so none is cut at 12.
        EXPECT_EQ(ScreenRenderer::fit(text, 12), c.shown + std::string(12 - ScreenRenderer::displayWidth(c.shown), ' '))
            << c.shown;
        // The raw text must measure as wide as what is shown for it, or a layout computed from the
        // raw text would not fit the drawn one.
        EXPECT_EQ(ScreenRenderer::displayWidth(text), ScreenRenderer::displayWidth(c.shown)) << c.shown;
    }
    // Replacement comes before cutting: the escape's picture counts as a column, so 5 columns of
    // text and the ellipsis make 6.
    EXPECT_EQ(ScreenRenderer::fit("\x1b[2Jabcdef", 6), "␛[2Ja…");
    // Unlike the other controls, a line feed is kept by visible() as a real line break.
    EXPECT_EQ(ScreenRenderer::visible("one\ntwo\x1b"), "one\ntwo␛");
    // The Unicode separators become a picture inside the line, so the one real break left is the
    // final line feed, with the carriage return before it shown.
    EXPECT_EQ(ScreenRenderer::visible("one\u2028two\u2029three\u0085four\r\n"), "one␤two␤three␤four␍\n");

    // In a screen: the frame keeps its width and no raw control byte is printed.
    auto window = std::make_shared<Window>(Screen::bounds());
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    auto label = std::make_shared<Label>(Rect(0, 0, 300, 20));
    label->setText("Pay \x1b]0;pwned\x07 rent\x1b[2J \u202etxt.exe");
    root->view()->addSubview(label);
    window->makeKeyAndVisible();
    AlertView::create("News\x1b[31m", "Call \x1b[2J back", nullptr, "OK")->show();
    const std::string text = ScreenRenderer::render(*window);
    // The cast matters: where char is signed, the bytes of the multi-byte pictures are negative
    // and would fail the comparison.
    for (char c : text) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << static_cast<int>(c);
    EXPECT_NE(text.find("| Pay ␛]0;pwned␇ rent␛[2J \ufffdtxt.exe"), std::string::npos) << text;
    EXPECT_EQ(text.find("\u202e"), std::string::npos) << "no raw override";
    EXPECT_NE(text.find("Call ␛[2J back"), std::string::npos) << text;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    // The top border sets the width for the lines that follow. The loop ends at the first line not
    // starting with "|", which is the bottom border, so the alert below is not measured here.
    const int frame = ScreenRenderer::displayWidth(line);
    while (std::getline(lines, line) && line.rfind("|", 0) == 0)
        EXPECT_EQ(ScreenRenderer::displayWidth(line), frame) << line;
}

// The message has three paragraphs, each wrapping for a different reason: words cut at spaces, one
// word longer than the box, and wide characters that fit on a line.
TEST_F(ToolkitRendererTest, ALongAlertWrapsAtSpacesWithinTheBox) {
    std::string message;
    for (int i = 0; i < 2000; ++i) message += "word" + std::to_string(i % 10) + " ";
    // The line feeds are hard breaks, so the x's start on a line of their own and the first
    // paragraph can be compared by itself.
    message += "\n" + std::string(80, 'x') + "\n日本語のテキスト";
    auto window = std::make_shared<Window>(Screen::bounds());
    window->setRootViewController(std::make_shared<ViewController>());
    window->makeKeyAndVisible();
    AlertView::create("Long", message, nullptr, "OK")->show();
    const std::string text = ScreenRenderer::render(*window);
    // The box, two columns in, fits within the frame's inside.
    const int frame = ScreenRenderer::displayWidth(text.substr(0, text.find('\n')));
    std::istringstream in(text);
    std::string line, words;
    int boxed = 0;
    while (std::getline(in, line)) {
        if (line.rfind("  | ", 0) != 0) continue;
        ++boxed;
        // The two columns of indent are part of the line, so the box's right edge stays inside the
        // frame: with a frame of 42 a line may have 40.
        EXPECT_LE(ScreenRenderer::displayWidth(line), frame - 2) << "within the frame's inside\n" << line;
        std::string inner = line.substr(4);
        while (!inner.empty() && (inner.back() == ' ' || inner.back() == '|')) inner.pop_back();
        size_t a = inner.find_first_not_of(' ');
        // Only lines whose text starts with "word" are gathered, which leaves out the title, the
        // x's and the button. Wrapping drops the blank at the end of a line, so one is put back
        // after each, and the result matches the paragraph down to its last blank.
        if (a != std::string::npos && inner.rfind("word", a) == a) words += inner.substr(a) + " ";
    }
    EXPECT_GT(boxed, 200);
    EXPECT_EQ(words, message.substr(0, message.find('\n'))) << "every word once, cut only at spaces";
    // The box's text is the frame's inside (frame - 4) less the box's own borders and margins.
    EXPECT_NE(text.find(std::string(static_cast<size_t>(frame - 8), 'x')), std::string::npos) << "a word longer than the box is cut";
    // Together with the check before it this fixes the cut exactly: with a frame of 42, a run of
    // 34 x's is there and one of 35 is not.
    EXPECT_EQ(text.find(std::string(static_cast<size_t>(frame - 7), 'x')), std::string::npos) << text;
    EXPECT_NE(text.find("日本語のテキスト"), std::string::npos);
}

namespace {

// Three groups of eight rows; the groups after the first open with a row
// that only parts them: the second's shows nothing, the third's its title.
// A header line above the rows.
struct PartedList : TableViewController {
    PartedList() : TableViewController(TableViewStyle::Grouped) { setTitle("Parted"); }
    int numberOfSectionsInTableView(TableView&) override { return 3; }
    // The later groups have 9 rows, the first of which only parts them, so 24 of the 26 rows
    // count.
    int tableViewNumberOfRowsInSection(TableView&, int s) override { return s == 0 ? 8 : 9; }
    TableViewCellRef tableViewCellForRowAtIndexPath(TableView&, IndexPath p) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "");
        cell->textLabel().setText(!separator(p) ? "Row " + p.description() : p.section == 2 ? "Later" : "");
        return cell;
    }
    // Each group's parting row answers yes to just one of these two questions: 1.0 is blank, 2.0
    // is a title.
    bool tableViewRowIsBlankSeparator(TableView&, IndexPath p) override { return separator(p) && p.section == 1; }
    bool tableViewRowIsGroupTitle(TableView&, IndexPath p) override { return separator(p) && p.section == 2; }
    // Static so that the test can leave out the same rows by the same rule as the list.
    static bool separator(IndexPath p) { return p.section > 0 && p.row == 0; }
};

}  // namespace

// The expected counts are worked out from the table's visible rows and not written as numbers, so
// they hold whatever number of rows fits on the screen.
TEST_F(ToolkitRendererTest, RowsThatOnlyPartGroupsAndAHeaderScrolledAwayAreNeitherDrawnNorCounted) {
    auto list = std::make_shared<PartedList>();
    auto header = std::make_shared<Label>(Rect(0, 0, 320, 30));
    header->setText("General");
    list->tableView().setTableHeaderView(header);
    auto nav = std::make_shared<NavigationController>(list);
    auto window = std::make_shared<Window>(Screen::bounds());
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    // The rows below the last one drawn, leaving out those that part groups.
    auto countedBelow = [&] {
        // Asked anew on each call, so the count follows the scrolling. If the last row shown is
        // 0.7, the 18 rows of the other groups less their 2 parting rows give 16. At least one row
        // must be visible, as back() needs one.
        const auto shown = list->tableView().indexPathsForVisibleRows();
        int n = 0;
        for (int s = 0; s < 3; ++s)
            for (int r = 0; r < (s == 0 ? 8 : 9); ++r)
                if (shown.back() < IndexPath{s, r} && !PartedList::separator({s, r})) ++n;
        return n;
    };
    auto countedAbove = [&] {
        // The mirror of the count below: if the first row shown is 1.2, the 8 rows of the first
        // group and 1.1 give 9, with 1.0 left out.
        const auto shown = list->tableView().indexPathsForVisibleRows();
        int n = 0;
        for (int s = 0; s < 3; ++s)
            for (int r = 0; r < (s == 0 ? 8 : 9); ++r)
                if (IndexPath{s, r} < shown.front() && !PartedList::separator({s, r})) ++n;
        return n;
    };

    std::string text = ScreenRenderer::render(*window);
    EXPECT_NE(text.find("| General"), std::string::npos) << text;
    EXPECT_EQ(text.find("[1.0]"), std::string::npos) << text;
    EXPECT_NE(text.find("  v " + std::to_string(countedBelow()) + " rows below"), std::string::npos) << text;

    // The driver is given no window, only the command, and moves the same table the counts are
    // read from.
    ASSERT_TRUE(Driver::run("scroll down").ok);
    text = ScreenRenderer::render(*window);
    EXPECT_EQ(text.find("General"), std::string::npos) << "the header scrolled off the top is not drawn\n" << text;
    EXPECT_NE(text.find("  ^ " + std::to_string(countedAbove()) + " rows above"), std::string::npos) << text;
    EXPECT_EQ(text.find("[1.0]"), std::string::npos) << text;
    EXPECT_EQ(text.find("[2.0]"), std::string::npos) << text;

    ASSERT_TRUE(Driver::run("scroll top").ok);
    const std::string again = ScreenRenderer::render(*window);
    EXPECT_NE(again.find("| General"), std::string::npos) << again;
    EXPECT_NE(again.find("  v " + std::to_string(countedBelow()) + " rows below"), std::string::npos) << again;

    // Not drawn, so not addressed either.
    const DriverResult tapped = Driver::run("tap 1.0");
    EXPECT_FALSE(tapped.ok);
    EXPECT_EQ(tapped.message, "no row 1.0 on screen");
    // Its neighbour can be tapped, so the refusal of 1.0 is due to the kind of row and not to
    // where the list is scrolled.
    EXPECT_TRUE(Driver::run("tap 1.1").ok);

    // A group's title in a row of its own is drawn as a header, without an
    // address, and is neither a row to tap nor counted.
    for (int page = 0; page < 4; ++page) Driver::run("scroll down");
    const std::string bottom = ScreenRenderer::render(*window);
    EXPECT_NE(bottom.find("| Later "), std::string::npos) << bottom;
    EXPECT_EQ(bottom.find("[2.0]"), std::string::npos) << bottom;
    EXPECT_NE(bottom.find("  ^ " + std::to_string(countedAbove()) + " rows above"), std::string::npos) << bottom;
    EXPECT_EQ(Driver::run("tap 2.0").message, "no row 2.0 on screen");
    // The title cannot be reached by its text either, though that text is on the screen.
    EXPECT_FALSE(Driver::run("tap Later").ok);
}

TEST_F(ToolkitRendererTest, ButtonsThatDoNotFitOnOneLineGoOnToTheNextAndTheSelectedOneIsMarked) {
    auto page = std::make_shared<ViewController>();
    page->setTitle("Notes");
    // A sort bar: four buttons side by side, the second the sort in use.
    auto bar = std::make_shared<View>(Rect(0, 0, 320, 28));
    const char* titles[] = {"Alphabetical ascending", "Folder ascending", "Date Added descending", "Modified"};
    for (int i = 0; i < 4; ++i) {
        // The four frames share one height and lie 40 points apart, far narrower than their
        // titles. By columns the first two already need 24 and 19, more than the 38 of a line, so
        // the bar has to go on to further lines.
        auto b = std::make_shared<Button>(Rect(72 + i * 40, 6, 33, 15));
        b->setTitle(titles[i]);
        b->setSelected(i == 1);
        bar->addSubview(b);
    }
    page->view()->addSubview(bar);
    // A cover over the page that draws nothing takes no room from what it lies over.
    page->view()->addSubview(std::make_shared<Control>(Rect(0, 0, 320, 400)));
    auto nav = std::make_shared<NavigationController>(page);
    // The left buttons take 21 columns and the right ones 28, together more than 38. So the right
    // ones move to a second line, at its right end, and the title is centred in the 17 columns
    // left on the first.
    page->navigationItem().setLeftBarButtonItems(
        {std::make_shared<BarButtonItem>("Cancel", BarButtonItemStyle::Bordered, [](BarButtonItem&) {}),
         std::make_shared<BarButtonItem>("Task Title", BarButtonItemStyle::Plain, [](BarButtonItem&) {})});
    page->navigationItem().setRightBarButtonItems(
        {std::make_shared<BarButtonItem>("Edit Details...", BarButtonItemStyle::Bordered, [](BarButtonItem&) {}),
         std::make_shared<BarButtonItem>("Add Task", BarButtonItemStyle::Done, [](BarButtonItem&) {})});
    auto window = std::make_shared<Window>(Screen::bounds());
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    const std::string text = ScreenRenderer::render(*window);
    EXPECT_NE(text.find("| [Cancel] [Task Title]      Notes       |\n"
                        "|           [Edit Details...] [Add Task] |\n"),
              std::string::npos)
        << text;
    for (const char* shown : {"[Alphabetical ascending]", "*[Folder ascending]", "[Date Added descending]", "[Modified]"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    // The button's own three dots are separate full stops, so they do not match this one-character
    // ellipsis.
    EXPECT_EQ(text.find("…"), std::string::npos) << "nothing is cut\n" << text;
}

namespace {

// A home-like list: four rows, then twelve groups shown shut (a header each,
// no rows); a search bar above the rows with its search display.
struct ShutGroups : TableViewController {
    ShutGroups() : TableViewController(TableViewStyle::Grouped) { setTitle("Home"); }
    int numberOfSectionsInTableView(TableView&) override { return 13; }
    int tableViewNumberOfRowsInSection(TableView&, int s) override { return s == 0 ? 4 : 0; }
    // The first section has no header, which is why the headers are counted from section 1.
    std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, int s) override {
        if (s == 0) return std::nullopt;
        return "GROUP " + std::to_string(s);
    }
    TableViewCellRef tableViewCellForRowAtIndexPath(TableView&, IndexPath p) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "");
        // The search is unset until a test assigns it, so it is tested first; the row text changes
        // only while something is typed in the bar.
        cell->textLabel().setText(!search || search->searchBar()->text().empty() ? "Row " + p.description() : "Found");
        return cell;
    }
    std::shared_ptr<SearchDisplayController> search;
};

}  // namespace

// The marks say what is left out on either side: rows, or where no row is,
// the headers of the groups shown shut.
TEST_F(ToolkitRendererTest, TheMarksCountTheRowsAndHeadersLeftOutOnEitherSide) {
    auto list = std::make_shared<ShutGroups>();
    auto window = std::make_shared<Window>(Screen::bounds());
    window->setRootViewController(std::make_shared<NavigationController>(list));
    window->makeKeyAndVisible();
    TableView& table = list->tableView();
    // The headers lying wholly above or below the view.
    auto headers = [&](bool below) {
        int n = 0;
        for (int s = 1; s < 13; ++s) {
            const Rect h = table.rectForHeaderInSection(s);
            n += below ? h.y() >= table.bounds().maxY() : h.maxY() <= table.bounds().y();
        }
        return n;
    };
    struct Case {
        const char* scroll;  // "bottom": the list scrolled to its end
        std::vector<std::string> drawn, notDrawn;
    };
    // The list of cases is built before the loop body runs, so the headers below are counted while
    // the table is still at its top. There no row is left below, so the mark names headers and
    // "rows below" must be missing.
    for (const auto& c : std::vector<Case>{
             {"", {"[0.3] Row 0.3", "  v " + std::to_string(headers(true)) + " headers below"}, {"above", "rows below"}},
             {"bottom",
              {"  ^ 4 rows above", "GROUP 12"},
              {"below", "[0.0]"}},
         }) {
        // An empty text leaves the table where it is. The offset set by the last case stays in
        // force after the loop, and the check there needs it.
        if (*c.scroll) table.setContentOffset({0, table.maximumContentOffset().y});
        const std::string text = ScreenRenderer::render(*window);
        for (const auto& d : c.drawn) EXPECT_NE(text.find(d), std::string::npos) << d << "\n" << text;
        for (const auto& d : c.notDrawn) EXPECT_EQ(text.find(d), std::string::npos) << d << "\n" << text;
    }
    // Headers lie above the view too, so the "4 rows above" just found shows that rows take
    // precedence over headers in a mark.
    EXPECT_GT(headers(false), 0);
}

// A search bar above the rows, scrolled out of sight, comes back into view
// when it is tapped: what is typed into it shows.
TEST_F(ToolkitRendererTest, TheSearchBarBeingTypedIntoIsDrawn) {
    auto list = std::make_shared<ShutGroups>();
    auto bar = std::make_shared<SearchBar>(Rect(0, 0, 320, 44));
    bar->setPlaceholder("Search");
    list->tableView().setTableHeaderView(bar);
    // The list keeps the controller alive through its member, and its cells read the typed text
    // through it.
    list->search = std::make_shared<SearchDisplayController>(bar, list.get());
    auto window = std::make_shared<Window>(Screen::bounds());
    window->setRootViewController(std::make_shared<NavigationController>(list));
    window->makeKeyAndVisible();
    // The list opens with the bar scrolled out of sight, its first row at the top.
    list->tableView().setContentOffset({0, 44});
    ASSERT_EQ(ScreenRenderer::render(*window).find("Search {"), std::string::npos) << "scrolled away";
    // The bar is found by its placeholder although it is not drawn at this moment, and the tap has
    // to come first so that the typing has a field to go to.
    ASSERT_TRUE(Driver::run("tap Search").ok);
    const DriverResult typed = Driver::run("type mil");
    ASSERT_TRUE(typed.ok) << typed.message;
    const std::string text = ScreenRenderer::render(*window);
    // The placeholder still names the bar once text is typed; the text stands in braces with a "|"
    // at its end.
    EXPECT_NE(text.find("Search {mil|}"), std::string::npos) << text;
}
