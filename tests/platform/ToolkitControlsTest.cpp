// The terminal's renderer and driver on controls outside table rows: buttons
// by spoken label, a segmented control of the application's own, a toolbar
// in a screen's own view, section headers, picture-only views, check boxes,
// wheels whose rows are views holding labels, the date picker, the caret of
// an edited field, and the frame's width.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Driver.hpp"
#include "platform/NavigationController.hpp"
#include "platform/PickerView.hpp"
#include "platform/ScreenRenderer.hpp"
#include "platform/SplitViewController.hpp"
#include "platform/TabBarController.hpp"
#include "platform/TableViewController.hpp"
#include "platform/TextField.hpp"
#include "platform/TextView.hpp"
#include "tests/platform/ToolkitFixture.hpp"

using namespace platform;

namespace {

// Segments made of buttons, as an application builds its own.
struct ButtonSegments : Control {
    // The view tree and this list both hold the buttons. segmentViews() hands out raw pointers
    // taken from here, so the list must not drop a button while the control is in use.
    std::vector<std::shared_ptr<Button>> buttons;
    // Counts from 0 and matches the position in buttons. It starts at 0, which is why the first
    // drawing expects "[Day]" in brackets.
    int selected = 0;
    // Borrowed, not owned: the screen that creates the control keeps the vector, which must
    // outlive every tap on these buttons.
    std::vector<std::string>* log = nullptr;
    explicit ButtonSegments(std::vector<std::string>* l) : Control(Rect(0, 0, 300, 30)), log(l) {
        for (const char* title : {"Day", "Week", "Month"}) {
            // The x position comes from the number of buttons made so far: 0, 100, then 200, so
            // three buttons of width 100 fill the 300 of the control's frame.
            auto b = std::make_shared<Button>(Rect(100.0 * static_cast<double>(buttons.size()), 0, 100, 30));
            b->setTitle(title);
            // Read before push_back below, so the first button gets 0 and the last 2. The handler
            // copies it, because the handler runs long after this loop variable is gone.
            const int index = static_cast<int>(buttons.size());
            b->addTarget(this, [this, index](Control&) {
                selected = index;
                log->push_back("segment " + std::to_string(index));
            }, ControlEventTouchUpInside);
            addSubview(b);
            buttons.push_back(b);
        }
    }
    // Indexes three buttons without a check, relying on the constructor having made three. The
    // order must stay that of the indices stored in selected, or the wrong segment would be marked
    // as chosen.
    std::vector<View*> segmentViews() const override { return {buttons[0].get(), buttons[1].get(), buttons[2].get()}; }
    int selectedSegmentView() const override { return selected; }
};

// A check box that draws nothing itself: it reports its state through checkMark() and flips it
// when a touch ends. The screen test sees "[ ]" first and "[x]" after one toggle.
struct TickBox : Control {
    bool ticked = false;
    explicit TickBox(const Rect& r) : Control(r) {}
    std::optional<bool> checkMark() const override { return ticked; }
    // Flips whatever state is there and ignores where the touch ended, so two touches bring the
    // box back to where it began.
    void endTrackingWithTouch(const Touch&, const Event&) override { ticked = !ticked; }
};

// A view that is nothing but a picture, given to the renderer as text. A negative direction points
// up, a positive one down, and 0 gives an empty string.
struct Arrow : View {
    int direction = 0;
    explicit Arrow(const Rect& r) : View(r) {}
    std::string textPicture() const override { return direction < 0 ? "▲" : direction > 0 ? "▼" : ""; }
};

// A header view: a title label and a disclosure button.
struct Header : View {
    // The handler copies the log pointer rather than the header's own state, so the vector behind
    // it has to live as long as the button can be tapped.
    explicit Header(std::vector<std::string>* log) : View(Rect(0, 0, 320, 30)) {
        auto title = std::make_shared<Label>(Rect(10, 0, 200, 30));
        title->setText("Overdue");
        addSubview(title);
        auto fold = std::make_shared<Button>(Rect(280, 0, 30, 30));
        // The button has no title, so this label is the one name by which the test can tap it.
        fold->setAccessibilityLabel("Collapse");
        fold->addTarget(this, [log](Control&) { log->push_back("collapse"); }, ControlEventTouchUpInside);
        addSubview(fold);
    }
};

// A screen that is its own data source and delegate and gathers one of each unusual control. The
// handlers write to one log, so a test can check both which control a command reached and in what
// order.
struct SortScreen : ViewController, TableViewDataSource, TableViewDelegate {
    std::vector<std::string> log;
    std::shared_ptr<ButtonSegments> segments;
    std::shared_ptr<TickBox> box;
    std::shared_ptr<Arrow> arrow;
    std::shared_ptr<TableView> table;
    std::shared_ptr<Header> header;
    SortScreen() { setTitle("Sort"); }
    void loadView() override {
        auto v = std::make_shared<View>(Rect(0, 0, 320, 416));
        // The control keeps the address of log, so log has to remain a member of this screen and
        // not be moved elsewhere while the control lives.
        segments = std::make_shared<ButtonSegments>(&log);
        segments->setAccessibilityLabel("Period");
        v->addSubview(segments);
        auto sort = std::make_shared<Button>(Rect(0, 40, 44, 28));
        sort->setImage(Image::imageNamed("sort_priority_up.png"), ControlStateNormal);
        // With an image and no title, the button is expected to be drawn as "[Priority ascending]"
        // and tapped by the same words, which shows that the label is used and not the image's
        // file name.
        sort->setAccessibilityLabel("Priority ascending");
        sort->addTarget(this, [this](Control&) { log.push_back("sort by priority"); }, ControlEventTouchUpInside);
        v->addSubview(sort);
        arrow = std::make_shared<Arrow>(Rect(50, 40, 10, 14));
        // Negative means up, so the row of controls is expected to read "▲" between the sort
        // button and the check box.
        arrow->direction = -1;
        v->addSubview(arrow);
        box = std::make_shared<TickBox>(Rect(100, 40, 30, 28));
        box->setAccessibilityLabel("Only starred");
        v->addSubview(box);
        table = std::make_shared<TableView>(Rect(0, 80, 320, 290), TableViewStyle::Plain);
        // Data source and delegate are both set before the reload, since rows come from the one
        // and the header's height and view from the other.
        table->setDataSource(this);
        table->setDelegate(this);
        table->reloadData();
        v->addSubview(table);
        auto bar = std::make_shared<Toolbar>();
        bar->setFrame(Rect(0, 372, 320, 44));
        bar->setItems({std::make_shared<BarButtonItem>("Reset", BarButtonItemStyle::Bordered,
                                                       [this](BarButtonItem&) { log.push_back("reset"); })});
        v->addSubview(bar);
        setView(v);
    }
    int tableViewNumberOfRowsInSection(TableView&, int) override { return 1; }
    TableViewCellRef tableViewCellForRowAtIndexPath(TableView&, IndexPath) override {
        auto cell = std::make_shared<TableViewCell>();
        cell->textLabel().setText("Pay rent");
        auto done = std::make_shared<ImageView>(Rect(280, 10, 14, 14));
        done->setTextPicture("✓");
        cell->contentView().addSubview(done);
        // A second picture, left of the tick but hidden. It is there to prove that a hidden view
        // leaves no trace: the test looks for ">" in the row and must not find it.
        auto gone = std::make_shared<ImageView>(Rect(260, 10, 14, 14));
        gone->setTextPicture(">");
        gone->setHidden(true);
        cell->contentView().addSubview(gone);
        return cell;
    }
    std::optional<double> tableViewHeightForHeaderInSection(TableView&, int) override { return 30.0; }
    std::shared_ptr<View> tableViewViewForHeaderInSection(TableView&, int) override {
        // Made at the first request and handed back at later ones, so repeated requests do not
        // build a new header with a new button. It also gives the same view whatever section is
        // asked for.
        if (!header) header = std::make_shared<Header>(&log);
        return header;
    }
};

class ToolkitControlsTest : public ToolkitFixture {
protected:
    // Uses EXPECT, so a refused command is reported with its text and the driver's reason while
    // the rest of the test still runs.
    void expectOk(const std::string& command) {
        auto r = Driver::run(command);
        EXPECT_TRUE(r.ok) << command << ": " << r.message;
    }
    // Puts the controller on screen in a key window, which the driver's commands then work on.
    // Some tests drop the returned pointer and go on sending commands, so they rely on
    // makeKeyAndVisible() keeping the window reachable.
    std::shared_ptr<Window> show(std::shared_ptr<ViewController> root) {
        auto window = std::make_shared<Window>(Screen::bounds());
        window->setRootViewController(std::move(root));
        window->makeKeyAndVisible();
        return window;
    }
};

}  // namespace

// Draws the screen, works its controls through typed commands, then checks the log, the box and a
// second drawing. The commands run in the order the log is compared in, so moving one means
// changing the expected list too.
TEST_F(ToolkitControlsTest, ControlsOutsideRowsAreShownAndWorkedByTheirNames) {
    auto screen = std::make_shared<SortScreen>();
    auto window = show(std::make_shared<NavigationController>(screen));
    std::string text = ScreenRenderer::render(*window);
    EXPECT_NE(text.find("< [Day] | Week | Month >"), std::string::npos) << text;
    EXPECT_NE(text.find("[Priority ascending]  ▲  [ ]"), std::string::npos) << text;
    EXPECT_NE(text.find("[0.0] Pay rent"), std::string::npos) << text;
    // Cuts out the one line of the frame that holds the row: from "[0.0]" up to the next line
    // break, the length being the break's position minus the start.
    const std::string row = text.substr(text.find("[0.0]"), text.find('\n', text.find("[0.0]")) - text.find("[0.0]"));
    // The last five bytes are compared, not five characters: the tick takes three bytes in UTF-8,
    // and the space and the frame's bar one each.
    EXPECT_EQ(row.substr(row.size() - 5), "✓ |") << "the picture only; the hidden one not: " << row;
    EXPECT_EQ(row.find(">"), std::string::npos) << row;
    EXPECT_NE(text.find("[Reset]"), std::string::npos) << "the screen's own toolbar" << text;

    expectOk("tap Priority ascending");
    // Month is the third button, so its handler logs "segment 2". The next command gives a number
    // instead, counted from 0, so 1 means Week.
    expectOk("segment Month");
    expectOk("segment 1 Period");  // reached by its spoken label
    expectOk("tap Reset");
    expectOk("tap Collapse");
    expectOk("tap Overdue");  // the header itself: nothing listens, nothing breaks
    expectOk("toggle Only starred");
    // Seven commands ran but five entries are expected: the tap on the header's title has no
    // listener, and the check box changes its own state without writing to the log.
    EXPECT_EQ(screen->log, (std::vector<std::string>{"sort by priority", "segment 2", "segment 1", "reset", "collapse"}));
    EXPECT_TRUE(screen->box->ticked);
    text = ScreenRenderer::render(*window);
    EXPECT_NE(text.find("< Day | [Week] | Month >"), std::string::npos) << text;
    EXPECT_NE(text.find("[x]"), std::string::npos) << text;
    EXPECT_EQ(Driver::run("segment Year").message, "no segment \"Year\"");
    EXPECT_EQ(Driver::run("tap Priority descending").message, "nothing titled \"Priority descending\" on screen");

    // This screen offers no way to edit its table, so the move is refused before the row numbers
    // matter. The message is compared whole because it has to tell the user why.
    auto r = Driver::run("move 0.0 0.0");
    EXPECT_EQ(r.message, "rows move only while editing, and this screen has no Edit button to start it");
}

namespace {

// A screen naming things twice: two sort buttons and two toolbar buttons
// titled alike, outside rows; two rows titled alike; and two segmented
// controls, one with titles of two words.
struct TwiceNamed : ViewController, TableViewDataSource, TableViewDelegate {
    // Receives an entry from a sort button, a toolbar button or a selected row, so a test can tell
    // which of two things with the same title was reached.
    std::vector<std::string> log;
    std::shared_ptr<SegmentedControl> kind, repeatFrom;
    void loadView() override {
        auto v = std::make_shared<View>(Rect(0, 0, 320, 416));
        kind = std::make_shared<SegmentedControl>(std::vector<std::string>{"Day", "Week"});
        kind->setFrame(Rect(0, 0, 320, 30));
        kind->setAccessibilityLabel("Kind");
        kind->setSelectedSegmentIndex(0);
        v->addSubview(kind);
        repeatFrom = std::make_shared<SegmentedControl>(std::vector<std::string>{"Due Date", "Completion Date"});
        repeatFrom->setFrame(Rect(0, 36, 320, 30));
        repeatFrom->setAccessibilityLabel("Repeat From");
        repeatFrom->setSelectedSegmentIndex(0);
        v->addSubview(repeatFrom);
        for (const char* which : {"1st", "2nd"}) {
            // The first button sits at y 72 and the second at 102. The tests count things in the
            // order drawn, so these positions decide which button is "1st" and which "2nd".
            auto sort = std::make_shared<Button>(Rect(0, which[0] == '1' ? 72 : 102, 200, 28));
            sort->setTitle("Priority ascending");
            // The handler copies the pointer held in which. It points to a string literal, which
            // lasts for the whole program, so it is still valid when the tap comes after the loop.
            sort->addTarget(this, [this, which](Control&) { log.push_back(std::string(which) + " sort"); },
                            ControlEventTouchUpInside);
            v->addSubview(sort);
        }
        auto table = std::make_shared<TableView>(Rect(0, 140, 320, 180), TableViewStyle::Plain);
        table->setDataSource(this);
        table->setDelegate(this);
        table->reloadData();
        v->addSubview(table);
        auto bar = std::make_shared<Toolbar>();
        bar->setFrame(Rect(0, 372, 320, 44));
        std::vector<BarButtonItemRef> items;
        for (const char* which : {"1st", "2nd"})
            items.push_back(std::make_shared<BarButtonItem>(
                "Reset", BarButtonItemStyle::Bordered,
                [this, which](BarButtonItem&) { log.push_back(std::string(which) + " reset"); }));
        // The order of the items fixes what "1st Reset" and "2nd Reset" mean.
        bar->setItems(items);
        v->addSubview(bar);
        setView(v);
    }
    int tableViewNumberOfRowsInSection(TableView&, int) override { return 3; }
    TableViewCellRef tableViewCellForRowAtIndexPath(TableView&, IndexPath p) override {
        auto cell = std::make_shared<TableViewCell>();
        // Rows 0 and 2 share a title and row 1 has its own, so one table gives both an ambiguous
        // title and one that can be tapped directly.
        cell->textLabel().setText(p.row == 1 ? "Pay rent" : "Call dentist");
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath p) override { log.push_back("row " + p.description()); }
};

}  // namespace

// A title that names several things on screen is refused with the way to
// name each: rows by their addresses, buttons that nothing else tells apart
// by their count in the order drawn; a count names one.
TEST_F(ToolkitControlsTest, ATitleOfTwoButtonsOrTwoRowsIsRefusedWithTheWayToNameEach) {
    // Each case sends one tap and checks three things: whether it was accepted, the exact message,
    // and what was logged. Together they show that a refused tap has no side effect.
    auto screen = std::make_shared<TwiceNamed>();
    auto window = show(std::make_shared<NavigationController>(screen));
    const std::string text = ScreenRenderer::render(*window);
    // The first and last occurrence differ just when the text is there at least twice. It is an
    // ASSERT because the counted names below mean nothing if one button is drawn.
    ASSERT_NE(text.find("[Priority ascending]"), text.rfind("[Priority ascending]")) << "drawn twice\n" << text;
    struct Case {
        const char* command;
        const char* refusal;   // "": taken
        const char* logged;    // what the tap reached ("": nothing)
    };
    // A count works when the title after it names several things: "2nd" picks the lower button,
    // while "3rd" is refused with the number there are. Before "Pay rent", which names one row,
    // "2nd" is taken as part of the title and not found, and so is "2th", which is not a proper
    // ordinal. Letter case makes no difference.
    const Case cases[] = {
        {"tap Priority ascending",
         "\"Priority ascending\" names 2 things on screen: tap 1st Priority ascending or tap 2nd Priority "
         "ascending",
         ""},
        {"tap 2nd Priority ascending", "", "2nd sort"},
        {"tap 1st priority ascending", "", "1st sort"},
        {"tap 3rd Priority ascending", "\"Priority ascending\" names 2 things on screen, not 3", ""},
        {"tap Reset", "\"Reset\" names 2 things on screen: tap 1st Reset or tap 2nd Reset", ""},
        {"tap 2nd Reset", "", "2nd reset"},
        {"tap Call dentist", "\"Call dentist\" names 2 things on screen: tap 0.0 or tap 0.2", ""},
        {"tap 0.2", "", "row 0.2"},
        {"tap Pay rent", "", "row 0.1"},
        {"tap 2nd Pay rent", "nothing titled \"2nd Pay rent\" on screen", ""},
        {"tap 2th Priority ascending", "nothing titled \"2th Priority ascending\" on screen", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Cleared for each case, so the comparison below sees just what this command did and the
        // cases can be reordered freely.
        screen->log.clear();
        const auto r = Driver::run(c.command);
        // The expression is true when the refusal is an empty string, since its first character is
        // then the terminator. So an empty refusal means the command must succeed, and with an
        // empty message.
        EXPECT_EQ(r.ok, !*c.refusal);
        EXPECT_EQ(r.message, c.refusal);
        // An empty logged string stands for an empty log, not for a log with one empty entry.
        EXPECT_EQ(screen->log, *c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{});
    }
}

// A segment is named by its whole title, of one word or several, with or
// without the control's label after it; a title of no segment is refused.
TEST_F(ToolkitControlsTest, ASegmentIsNamedByItsWholeTitle) {
    // The two controls keep their state from case to case, and both indices are checked after each
    // command. That way a command that turns the wrong control fails even if it also turned the
    // right one.
    auto screen = std::make_shared<TwiceNamed>();
    auto window = show(std::make_shared<NavigationController>(screen));
    const std::string text = ScreenRenderer::render(*window);
    ASSERT_NE(text.find("< [Due Date] | Completion Date >"), std::string::npos) << text;
    struct Case {
        const char* command;
        const char* refusal;   // "": taken
        int kind, repeatFrom;  // the segments chosen afterwards
    };
    // The expected numbers build on the cases before them, so the order matters. After "segment
    // Day Kind" leaves 0 and 1, a bare "segment 1" gives 1 and 1: with no label, the number goes
    // to the first control. The refused cases at the end must leave 1 and 1 untouched. In
    // "Completion Date Kind" the label is split off first, so the message quotes just "Completion
    // Date".
    const Case cases[] = {
        {"segment Completion Date", "", 0, 1},
        {"segment due date", "", 0, 0},
        {"segment Completion Date Repeat From", "", 0, 1},
        {"segment 'Due Date' Repeat From", "", 0, 0},
        {"segment 1 Repeat From", "", 0, 1},
        {"segment Week", "", 1, 1},
        {"segment Day Kind", "", 0, 1},
        {"segment 1", "", 1, 1},
        {"segment Completion Dates", "no segment \"Completion Dates\"", 1, 1},
        {"segment Completion Date Kind", "no segment \"Completion Date\"", 1, 1},
        {"segment Due Date right:Kind", "this screen shows no panes side by side: leave out \"right\"", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const auto r = Driver::run(c.command);
        EXPECT_EQ(r.ok, !*c.refusal);
        EXPECT_EQ(r.message, c.refusal);
        EXPECT_EQ(screen->kind->selectedSegmentIndex(), c.kind);
        EXPECT_EQ(screen->repeatFrom->selectedSegmentIndex(), c.repeatFrom);
    }
}

namespace {

// Three rows each with a SHOW | HIDE control (as a filter page has), and a
// control of other segments above them.
struct ThreeHides : ViewController, TableViewDataSource {
    std::shared_ptr<SegmentedControl> kind;
    // Filled together with cells, one entry per row, so position 2 here is the control inside the
    // cell of row 2.
    std::vector<std::shared_ptr<SegmentedControl>> hides;
    // The cells are built once and kept. If they were made anew at each request, as in the other
    // screens here, a segment chosen by a command would be lost with the old cell.
    std::vector<TableViewCellRef> cells;
    void loadView() override {
        auto v = std::make_shared<View>(Rect(0, 0, 320, 416));
        kind = std::make_shared<SegmentedControl>(std::vector<std::string>{"Day", "Week"});
        kind->setFrame(Rect(0, 0, 320, 30));
        kind->setSelectedSegmentIndex(0);
        v->addSubview(kind);
        // These titles are the names the refusal offers, in row order. Their number must match the
        // 3 returned as the row count, because the cell lookup does not check its index.
        for (const char* title : {"Completed", "Negative Priority", "Future Tasks"}) {
            auto cell = std::make_shared<TableViewCell>();
            cell->textLabel().setText(title);
            auto hide = std::make_shared<SegmentedControl>(std::vector<std::string>{"SHOW", "HIDE"});
            hide->setFrame(Rect(180, 7, 120, 30));
            hide->setSelectedSegmentIndex(0);
            cell->contentView().addSubview(hide);
            hides.push_back(hide);
            cells.push_back(cell);
        }
        auto table = std::make_shared<TableView>(Rect(0, 40, 320, 300), TableViewStyle::Plain);
        table->setDataSource(this);
        // Comes after the loop above, so the cells exist by the time the table can ask for them.
        table->reloadData();
        v->addSubview(table);
        setView(v);
    }
    int tableViewNumberOfRowsInSection(TableView&, int) override { return 3; }
    TableViewCellRef tableViewCellForRowAtIndexPath(TableView&, IndexPath p) override {
        return cells[static_cast<size_t>(p.row)];
    }
    // Gives the whole state as one list that can be compared: the upper control first, then the
    // rows from top to bottom. For example, {0, 0, 1, 0} means HIDE is chosen in the second row
    // and nowhere else.
    std::vector<int> chosen() const {
        std::vector<int> out{kind->selectedSegmentIndex()};
        for (auto& h : hides) out.push_back(h->selectedSegmentIndex());
        return out;
    }
};

}  // namespace

// A segment's title that several controls share is refused with the way to
// name each, as a tap's title is; named so, or alone on screen, it is chosen.
TEST_F(ToolkitControlsTest, ASegmentTitleSeveralControlsShareIsRefusedWithTheWayToNameEach) {
    // Checks all four controls after each command, so a refusal that still changed something, or a
    // command that reached a neighbouring row, shows up at once.
    auto screen = std::make_shared<ThreeHides>();
    show(std::make_shared<NavigationController>(screen));
    struct Case {
        const char* command;
        const char* refusal;      // "": taken
        std::vector<int> chosen;  // Kind, then each row's control
    };
    // State carries over from case to case. HIDE by row title sets the second row, by address 0.2
    // the third, and "segment 1 Completed" the first, which ends at {0, 1, 1, 1}. "Week" belongs
    // to one control, so it needs no further name. A refusal repeats the title as typed, so "hide"
    // stays in small letters in the message and in the commands it suggests.
    const Case cases[] = {
        {"segment HIDE",
         "\"HIDE\" is a segment of 3 controls on screen: segment HIDE Completed, segment HIDE Negative Priority or "
         "segment HIDE Future Tasks",
         {0, 0, 0, 0}},
        {"segment hide", "\"hide\" is a segment of 3 controls on screen: segment hide Completed, segment hide "
                         "Negative Priority or segment hide Future Tasks",
         {0, 0, 0, 0}},
        {"segment HIDE Negative Priority", "", {0, 0, 1, 0}},
        {"segment HIDE 0.2", "", {0, 0, 1, 1}},
        {"segment 1 Completed", "", {0, 1, 1, 1}},
        {"segment SHOW", "\"SHOW\" is a segment of 3 controls on screen: segment SHOW Completed, segment SHOW Negative "
                         "Priority or segment SHOW Future Tasks",
         {0, 1, 1, 1}},
        {"segment Week", "", {1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const auto r = Driver::run(c.command);
        EXPECT_EQ(r.ok, !*c.refusal);
        EXPECT_EQ(r.message, c.refusal);
        EXPECT_EQ(screen->chosen(), c.chosen);
    }
}

namespace {

// A screen with two kinds of wheel: a picker whose rows are views, not titles, and a date picker.
// It supplies the picker's rows itself, while the tests set up the date picker's mode, step and
// limits as they need.
struct Wheels : ViewController, PickerViewDataSource, PickerViewDelegate {
    std::shared_ptr<PickerView> picker;
    std::shared_ptr<DatePicker> date;
    void loadView() override {
        auto v = std::make_shared<View>(Rect(0, 0, 320, 460));
        picker = std::make_shared<PickerView>(Rect(0, 0, 320, 216));
        picker->setDataSource(this);
        picker->setDelegate(this);
        v->addSubview(picker);
        date = std::make_shared<DatePicker>();
        date->setFrame(Rect(0, 220, 320, 216));
        date->setDatePickerMode(DatePickerMode::DateAndTime);
        // Time zone and locale are fixed so that the expected seconds and the dates written in
        // messages do not depend on the machine running the test.
        date->setTimeZoneIdentifier("UTC");
        date->setLocaleIdentifier("en_US");
        v->addSubview(date);
        setView(v);
    }
    int numberOfComponentsInPickerView(PickerView&) override { return 1; }
    int pickerViewNumberOfRowsInComponent(PickerView&, int) override { return 3; }
    // Ignores the view offered for reuse and builds a new one each time. The row indexes a list of
    // three names without a check, so that list and the row count of 3 have to change together.
    std::shared_ptr<View> pickerViewViewForRow(PickerView&, int row, int, std::shared_ptr<View>) override {
        auto v = std::make_shared<View>(Rect(0, 0, 300, 40));
        auto name = std::make_shared<Label>(Rect(40, 0, 200, 40));
        name->setText(std::vector<std::string>{"Chime", "Bell", "Horn"}[static_cast<size_t>(row)]);
        v->addSubview(name);
        // A second label in the same row, there to show that the row's text is put together from
        // both: row 1 reads "Bell ♪", with a space between.
        auto mark = std::make_shared<Label>(Rect(250, 0, 40, 40));
        mark->setText("♪");
        v->addSubview(mark);
        return v;
    }
};

// Runs a pick on the date picker: refused with `refusal` and nothing turned,
// or ("") taken with one value-changed; the picker then shows `shows` (its
// date, or a timer's seconds).
void expectPick(DatePicker& date, const char* command, const char* refusal, double shows) {
    // Counts the value-changed events of this one pick. A taken pick must give exactly one, even
    // when it turns several wheels at once, and a refused one none.
    int changes = 0;
    date.addTarget(nullptr, [&changes](Control&) { ++changes; }, ControlEventValueChanged);
    const auto r = Driver::run(command);
    EXPECT_EQ(r.ok, !*refusal);
    EXPECT_EQ(r.message, refusal);
    EXPECT_EQ(changes, *refusal ? 0 : 1);
    // A timer is read through its duration and the other modes through their date. Exact
    // comparison of doubles works here because the expected values are whole seconds.
    EXPECT_EQ(date.datePickerMode() == DatePickerMode::CountDownTimer ? date.countDownDuration() : date.date(), shows);
    // Needed before returning: the handler holds a reference to the local counter, so a later
    // change of the date would write to a variable that no longer exists. The checks above are
    // EXPECTs, so this line is reached even when they fail.
    date.removeTarget(nullptr);
}

}  // namespace

// Both pickers are on one screen, and the form of the command decides between them: two plain
// numbers are a wheel and a row, while a date or a time of day goes to the date picker.
TEST_F(ToolkitControlsTest, WheelsShowTheirRowsLabelsAndTheDatePickerTurns) {
    auto wheels = std::make_shared<Wheels>();
    auto window = show(wheels);
    expectOk("pick 0 1");
    EXPECT_EQ(wheels->picker->titleForRow(1, 0), "Bell ♪");
    EXPECT_NE(ScreenRenderer::render(*window).find("(( Bell ♪ ))"), std::string::npos) << ScreenRenderer::render(*window);
    expectOk("pick 2026-03-04 09:30");
    EXPECT_EQ(wheels->date->date(), 1772616600);
    expectOk("pick 18:05");
    // The difference from the value before is 30900 seconds, which is 8 hours 35 minutes, the step
    // from 09:30 to 18:05. The date was not given and stays as it was.
    EXPECT_EQ(wheels->date->date(), 1772647500) << "the same day, another time";
    // A day that February lacks, a thirteenth month, an hour past the day's end, and a stray
    // letter after a valid time. The check after the loop shows that none of them turned the wheel
    // even in part.
    for (const char* bad : {"pick 2026-02-30", "pick 2026-13-01 10:00", "pick 25:00", "pick 2026-01-01 10:00x"})
        EXPECT_FALSE(Driver::run(bad).ok) << bad;
    EXPECT_EQ(wheels->date->date(), 1772647500);
}

// A wheel of minutes in steps of 5 (a due time's) takes only a time it can
// show: another is refused with the nearest it takes, as typed, and the
// wheel stays; a wheel of every minute takes any.
TEST_F(ToolkitControlsTest, AWheelOfMinutesInStepsRefusesAMinuteBetweenThemWithTheNearest) {
    // One picker serves all cases, so the loop sets mode, step, date and duration again before
    // each pick. The expected values are therefore counted from the same start, not from the case
    // before.
    auto wheels = std::make_shared<Wheels>();
    show(wheels);
    struct Case {
        DatePickerMode mode;
        int step;
        const char* command;
        const char* refusal;   // "": taken
        double shows;          // the date (or the timer's seconds) afterwards
    };
    const double start = 1772616600;   // 2026-03-04 09:30 UTC
    // Refusals name the neighbours on the wheel: 16:02 lies between 16:00 and 16:05, while 23:58
    // gets just 23:55, because the next step would be in another day. A date without a time keeps
    // 09:30, so 2026-03-05 is exactly 86400 seconds on. The timer shows its duration instead: 1:35
    // is 95 minutes.
    const Case cases[] = {
        {DatePickerMode::Time, 5, "pick 16:02", "the wheel takes minutes in steps of 5: 16:00 or 16:05", start},
        {DatePickerMode::Time, 5, "pick 16:05", "", start + 6 * 3600 + 35 * 60},
        {DatePickerMode::Time, 5, "pick 00:00", "", start - 9.5 * 3600},
        {DatePickerMode::Time, 5, "pick 23:58", "the wheel takes minutes in steps of 5: 23:55", start},
        {DatePickerMode::Time, 15, "pick 10:50", "the wheel takes minutes in steps of 15: 10:45 or 11:00", start},
        {DatePickerMode::Time, 1, "pick 16:02", "", start + 6 * 3600 + 32 * 60},
        {DatePickerMode::DateAndTime, 5, "pick 2026-03-05 09:31",
         "the wheel takes minutes in steps of 5: 2026-03-05 09:30 or 2026-03-05 09:35", start},
        {DatePickerMode::DateAndTime, 5, "pick 2026-03-05 09:35", "", start + 86400 + 300},
        {DatePickerMode::DateAndTime, 5, "pick 2026-03-05", "", start + 86400},
        {DatePickerMode::CountDownTimer, 5, "pick 1:32", "the timer takes minutes in steps of 5: 1:30 or 1:35", 0},
        {DatePickerMode::CountDownTimer, 5, "pick 1:35", "", 95 * 60},
    };
    for (const auto& c : cases) {
        // The inner brackets are needed: they make a std::string first, to which the C string can
        // then be joined. The step is part of the trace because "pick 16:02" appears twice,
        // refused with 5 and taken with 1.
        SCOPED_TRACE(c.command + (" in steps of " + std::to_string(c.step)));
        wheels->date->setDatePickerMode(c.mode);
        wheels->date->setMinuteInterval(c.step);
        wheels->date->setDate(start);
        wheels->date->setCountDownDuration(0);
        expectPick(*wheels->date, c.command, c.refusal, c.shows);
    }
}

// A wheel takes only what it shows: no date on a time wheel, no time on a
// day's, never a negative time (a timer's neither), and within its first
// and last date (days, on a wheel of days): anything else is refused with
// the reason and the wheel stays.
TEST_F(ToolkitControlsTest, AWheelRefusesWhatItDoesNotShowWithTheReason) {
    // Runs through the modes and checks that each refusal gives its own reason, so a user learns
    // whether the date, the time, the sign or the range was wrong.
    auto wheels = std::make_shared<Wheels>();
    show(wheels);
    struct Case {
        DatePickerMode mode;
        const char* command;
        const char* refusal;   // "": taken
        double shows;          // the date (or the timer's seconds) afterwards
    };
    const double start = 1772616600;   // 2026-03-04 09:30 UTC
    // The limits lie inside their days, not on the edges, so the cases can tell a comparison of
    // days from one of exact moments. On the day wheel both outer days can be picked; with a time,
    // 23:59 is 59 seconds before the last moment and is taken, while 00:00 of the next day is one
    // second past it and is refused.
    const double first = 1, last = 2147471999;   // 1970-01-01 00:00:01 and 2038-01-18 23:59:59
    const char* negative = "a time is never negative: hours and minutes from 0:00";
    const char* noDate = "the wheel takes a time of day, like 09:30: it has no date to turn";
    const char* noTime = "the wheel takes a day, like 2026-01-31: it has no time to turn";
    // A minus before the hours is reported as a negative time, but one before the minutes or the
    // year fails as a wrong format. The day wheel keeps the time of day it had, so 1970-01-01
    // gives 9.5 hours after 0. The last message has a narrow no-break space before AM and PM, and
    // a plain space there would not match.
    const Case cases[] = {
        {DatePickerMode::Time, "pick -1:00", negative, start},
        {DatePickerMode::Time, "pick 2026-12-17", noDate, start},
        {DatePickerMode::Time, "pick 2026-12-17 09:30", noDate, start},
        {DatePickerMode::Time, "pick 10:45", "", start + 75 * 60},
        {DatePickerMode::CountDownTimer, "pick -1:00", negative, 0},
        {DatePickerMode::CountDownTimer, "pick -1:30", negative, 0},
        {DatePickerMode::CountDownTimer, "pick 0:-30", "pick takes a date like 2026-01-31, 2026-01-31 09:30 or 09:30", 0},
        {DatePickerMode::CountDownTimer, "pick 1:30", "", 90 * 60},
        {DatePickerMode::Date, "pick 09:30", noTime, start},
        {DatePickerMode::Date, "pick 2026-03-05 09:30", noTime, start},
        {DatePickerMode::Date, "pick 2026-03-05", "", start + 86400},
        {DatePickerMode::Date, "pick 2050-06-01", "the wheels go from Jan 1, 1970 to Jan 18, 2038", start},
        {DatePickerMode::Date, "pick 1969-12-31", "the wheels go from Jan 1, 1970 to Jan 18, 2038", start},
        {DatePickerMode::Date, "pick -2026-03-05", "pick takes a date like 2026-01-31, 2026-01-31 09:30 or 09:30", start},
        {DatePickerMode::Date, "pick 2038-01-18", "", 2147385600 + 9.5 * 3600},
        {DatePickerMode::Date, "pick 1970-01-01", "", 9.5 * 3600},
        {DatePickerMode::DateAndTime, "pick 2038-01-18 23:59", "", 2147471940},
        {DatePickerMode::DateAndTime, "pick 2038-01-19 00:00",
         "the wheels go from Jan 1, 1970, 12:00\u202fAM to Jan 18, 2038, 11:59\u202fPM", start},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        wheels->date->setDatePickerMode(c.mode);
        // A step of one minute keeps the refusal for minutes between steps out of the way, so the
        // reasons tested here are the ones that show.
        wheels->date->setMinuteInterval(1);
        wheels->date->setDate(start);
        wheels->date->setCountDownDuration(0);
        // Set after the date on purpose of order: the start lies between the two limits, so
        // applying them leaves it as it is.
        wheels->date->setMinimumDate(first);
        wheels->date->setMaximumDate(last);
        expectPick(*wheels->date, c.command, c.refusal, c.shows);
    }
    wheels->date->setMinimumDate(std::nullopt);
    wheels->date->setMaximumDate(std::nullopt);
}

// Checks that the centre line joins each wheel's row label with its unit word, and that the word
// follows the row when a command turns the wheel.
TEST_F(ToolkitControlsTest, AWheelWithUnitWordsReadsAsItsRowsLabelAndTheWord) {
    // Count-down wheels: each row a view holding a label, a unit word beside each wheel.
    struct CountDown : PickerView, PickerViewDataSource, PickerViewDelegate {
        // The picker is its own data source and delegate, as a ready-made control would be, so the
        // screen around it needs to know nothing of its rows.
        CountDown() : PickerView(Rect(0, 0, 320, 216)) {
            setDataSource(this);
            setDelegate(this);
        }
        int numberOfComponentsInPickerView(PickerView&) override { return 2; }
        // The minute wheel has 6000 rows for 60 values, which is 100 turns of the same numbers.
        // The row index is therefore not the minute, and it has to be reduced by % 60 wherever a
        // value is needed.
        int pickerViewNumberOfRowsInComponent(PickerView&, int c) override { return c == 0 ? 48 : 6000; }
        std::shared_ptr<View> pickerViewViewForRow(PickerView&, int row, int c, std::shared_ptr<View>) override {
            auto v = std::make_shared<View>(Rect(0, 0, 120, 44));
            auto l = std::make_shared<Label>(Rect(0, 5, 43, 32));
            l->setText(std::to_string(c == 0 ? row : row % 60));
            v->addSubview(l);
            return v;
        }
        std::string unitTextForComponent(int c) override {
            // Uses the same reduction as the row's label, so the word agrees with the number
            // shown: row 3001 is 50 full turns plus 1 and gives "min", while row 3005 gives 5 and
            // "mins".
            int value = c == 0 ? selectedRowInComponent(0) : selectedRowInComponent(1) % 60;
            return c == 0 ? (value == 1 ? "hour" : "hours") : (value == 1 ? "min" : "mins");
        }
    };
    auto root = std::make_shared<ViewController>();
    auto window = show(root);
    auto wheels = std::make_shared<CountDown>();
    root->view()->addSubview(wheels);
    // The call takes the row first and the wheel second, the reverse of the command "pick 0 3",
    // which names wheel 0 and then row 3.
    wheels->selectRow(1, 0, false);
    wheels->selectRow(3005, 1, false);
    EXPECT_NE(ScreenRenderer::render(*window).find("(( 1 hour | 5 mins ))"), std::string::npos) << ScreenRenderer::render(*window);
    expectOk("pick 0 3");
    expectOk("pick 1 3001");
    EXPECT_NE(ScreenRenderer::render(*window).find("(( 3 hours | 1 min ))"), std::string::npos) << ScreenRenderer::render(*window);
}

// The marks show the selected range: one bar for a caret, and a bar on each side for a selection.
// Text too long for the field is cut around the caret, with an ellipsis on the side where
// something is left out.
TEST_F(ToolkitControlsTest, AnEditedFieldShowsItsCaretAndThePartAroundIt) {
    auto root = std::make_shared<ViewController>();
    auto window = show(root);
    auto field = std::make_shared<TextField>(Rect(0, 0, 160, 31));  // 20 columns
    root->view()->addSubview(field);
    // The field has to be the one being edited before the drawings below, since the caret is part
    // of editing.
    field->becomeFirstResponder();
    field->setText("Buy milk");
    // The pair is a start and a length. {3, 0} is a caret after "Buy", while {4, 4} selects the
    // four letters of "milk".
    field->setSelectedRange({3, 0});
    EXPECT_NE(ScreenRenderer::render(*window).find("{Buy| milk}"), std::string::npos) << ScreenRenderer::render(*window);
    field->setSelectedRange({4, 4});
    EXPECT_NE(ScreenRenderer::render(*window).find("{Buy |milk|}"), std::string::npos);
    field->setText("The quick brown fox jumps over the lazy dog");
    field->setSelectedRange({10, 0});
    std::string text = ScreenRenderer::render(*window);
    // The drawn part fills the 20 columns with its braces: ten characters before the caret, the
    // bar, six after it, and the ellipsis.
    EXPECT_NE(text.find("{The quick |brown …}"), std::string::npos) << text;
    // 43 is the length of the text, so the caret is at its end and the cut moves to the left: an
    // ellipsis, sixteen characters, the bar and the two braces again make 20.
    field->setSelectedRange({43, 0});
    text = ScreenRenderer::render(*window);
    EXPECT_NE(text.find("{…ver the lazy dog|}"), std::string::npos) << text;
}

// Follows the caret through drawings, the selected range and the delegate's counter. The counter
// separates moves made by the user's caret command from changes made by typing or by code.
TEST_F(ToolkitControlsTest, AnEditedTextViewShowsItsCaretWhereTheUserPutsIt) {
    // Lives on the stack and is declared before the view that is given its address, so it is still
    // there when the view's own pointer goes.
    struct Delegate : TextViewDelegate {
        int selectionChanges = 0;
        void textViewDidChangeSelection(TextView&) override { ++selectionChanges; }
    } delegate;
    auto root = std::make_shared<ViewController>();
    auto window = show(root);
    auto view = std::make_shared<TextView>(Rect(0, 0, 320, 200));
    view->setDelegate(&delegate);
    root->view()->addSubview(view);
    view->setText("Buy milk");
    view->becomeFirstResponder();
    // No range was set, so this also checks that editing begins with the caret behind the existing
    // text.
    EXPECT_NE(ScreenRenderer::render(*window).find("> Buy milk|"), std::string::npos) << ScreenRenderer::render(*window);
    expectOk("caret 3");
    EXPECT_EQ(view->selectedRange(), (Range{3, 0}));
    EXPECT_NE(ScreenRenderer::render(*window).find("> Buy| milk"), std::string::npos) << ScreenRenderer::render(*window);
    expectOk("caret 3");
    EXPECT_EQ(delegate.selectionChanges, 1) << "told once: the caret stayed where it was the second time";
    // Goes in at the caret, after the third letter, and not at the end of the text.
    expectOk("type s");
    EXPECT_EQ(view->text(), "Buys milk");
    EXPECT_EQ(delegate.selectionChanges, 1) << "typing is no move of the user's";
    // A selection set by code. The count stays 1 here too, as the later total of 3 shows: one from
    // "caret 3" and one each from "caret start" and "caret end".
    view->setSelectedRange({0, 4});
    EXPECT_NE(ScreenRenderer::render(*window).find("> |Buys| milk"), std::string::npos);
    expectOk("caret start");
    expectOk("caret end");
    EXPECT_EQ(view->selectedRange(), (Range{9, 0}));
    EXPECT_EQ(delegate.selectionChanges, 3);
    // The text has nine characters, so 9 is the last place a caret can stand and 10 is refused.
    // Directions such as "left" are not accepted either.
    EXPECT_FALSE(Driver::run("caret 10").ok);
    EXPECT_FALSE(Driver::run("caret left").ok);
    view->resignFirstResponder();
    EXPECT_NE(ScreenRenderer::render(*window).find("> Buys milk "), std::string::npos)
        << "no caret once editing ends: " << ScreenRenderer::render(*window);
    // The same position would be valid while editing; it is refused now because no text is being
    // edited.
    EXPECT_FALSE(Driver::run("caret 1").ok);
}

// Covers the three answers of the undo command: a registered step is run, an empty list is
// reported, and without an edited field the user is told to tap one.
TEST_F(ToolkitControlsTest, TheUndoCommandRunsTheEditedTextsLastRegisteredStep) {
    auto root = std::make_shared<ViewController>();
    auto window = show(root);
    auto field = std::make_shared<TextField>(Rect(0, 0, 160, 31));
    root->view()->addSubview(field);
    field->becomeFirstResponder();
    expectOk("type ab");
    EXPECT_EQ(Driver::run("undo").message, "nothing to undo") << "typing registers nothing";
    // Code changing the text registers the inverse, as the snippet expansion does.
    auto* f = field.get();
    f->undoManager().registerUndo([f] { f->setText("ab"); });
    f->setText("about");
    // Moves the caret between registering and undoing, to show that a caret move neither uses up
    // the step nor adds one of its own.
    expectOk("caret 1");
    EXPECT_EQ(f->selectedRange(), (Range{1, 0}));
    expectOk("undo");
    EXPECT_EQ(f->text(), "ab");
    // The step is gone once it has run, and setting the text back registered nothing new, so a
    // second undo has nothing to do.
    EXPECT_FALSE(Driver::run("undo").ok);
    field->resignFirstResponder();
    EXPECT_EQ(Driver::run("undo").message, "nothing is being edited: tap a text field first");
}

TEST_F(ToolkitControlsTest, AWideFrameKeepsWithinTheTerminalOrTheColumnsAsked) {
    // Set before the split controller is built and shown, so that the frame is drawn for the wide
    // device with both panes.
    Device::setKind(DeviceKind::Tablet);
    struct Pane : ViewController {
        void loadView() override {
            auto v = std::make_shared<View>(Rect(0, 0, 320, 400));
            auto l = std::make_shared<Label>(Rect(0, 0, 300, 20));
            l->setText("All Tasks");
            v->addSubview(l);
            setView(v);
        }
    };
    auto split = std::make_shared<SplitViewController>();
    split->setViewControllers({std::make_shared<NavigationController>(std::make_shared<Pane>()),
                               std::make_shared<NavigationController>(std::make_shared<Pane>())});
    auto window = show(split);
    // Draws the window afresh at each call, so it picks up the settings just changed. It measures
    // display columns, not bytes, because characters outside ASCII take several bytes and would
    // make a line look too wide.
    auto widest = [&] {
        std::istringstream lines(ScreenRenderer::render(*window));
        int w = 0;
        for (std::string line; std::getline(lines, line);) w = std::max(w, ScreenRenderer::displayWidth(line));
        return w;
    };
    EXPECT_EQ(widest(), 98);
    // An upper bound and not a wanted width: 80 narrows the frame of 98, while 120 leaves it
    // alone.
    ScreenRenderer::setColumnLimit(80);
    EXPECT_EQ(widest(), 80) << "no wrapped lines in an 80-column terminal";
    ScreenRenderer::setColumnLimit(120);
    EXPECT_EQ(widest(), 98) << "a narrower frame stays as it is";
    // Asks for a width outright, and the frame follows it below its own 98. The limit of 120 is
    // still set at this point and does not interfere.
    ScreenRenderer::setFrameColumns(60);
    EXPECT_EQ(widest(), 60);
    ScreenRenderer::setFrameColumns(10);
    EXPECT_EQ(widest(), 40) << "at least 40";
    // Zero takes each setting back. Both are static and belong to no window, so they would
    // otherwise carry over into whatever is drawn next; the final check shows that the frame has
    // its own width again.
    ScreenRenderer::setFrameColumns(0);
    ScreenRenderer::setColumnLimit(0);
    EXPECT_EQ(widest(), 98);
}

TEST_F(ToolkitControlsTest, BarsAndTabsReadAsAPersonSeesThem) {
    // An image bar button reads as its spoken label, not its file name.
    auto screen = std::make_shared<ViewController>();
    screen->setTitle("Lists");
    // Changed by the button's handler through a reference, to prove that the tap by spoken label
    // ran the action and did not just find the name.
    int synced = 0;
    auto sync = std::make_shared<BarButtonItem>(Image::imageNamed("sync_button.png"), BarButtonItemStyle::Plain,
                                                [&](BarButtonItem&) { ++synced; });
    sync->setAccessibilityLabel("Sync");
    screen->navigationItem().setRightBarButtonItem(sync);
    // A bar slid away below the screen's content is not seen.
    auto bar = std::make_shared<Label>(Rect(0, 416, 320, 20));
    bar->setText("[----------] 0%");
    screen->view()->addSubview(bar);

    // A delegate that turns down the tab already on screen. The command "tab Lists" must still
    // succeed, since the user ends up where they asked to be.
    struct Refusing : TabBarControllerDelegate {
        bool tabBarControllerShouldSelectViewController(TabBarController& tabs, ViewController& vc) override {
            return tabs.selectedViewController() != &vc;  // the shown tab refuses a second tap
        }
    } refusing;
    auto tabs = std::make_shared<TabBarController>();
    auto nav = std::make_shared<NavigationController>(screen);
    nav->setTitle("Lists");
    auto other = std::make_shared<ViewController>();
    other->setTitle("Notes");
    tabs->setViewControllers({nav, other});
    tabs->setDelegate(&refusing);
    auto window = show(tabs);
    std::string text = ScreenRenderer::render(*window);
    EXPECT_NE(text.find("[Sync]"), std::string::npos) << text;
    EXPECT_EQ(text.find("sync_button"), std::string::npos) << text;
    EXPECT_EQ(text.find("0%"), std::string::npos) << text;
    expectOk("tap Sync");
    EXPECT_EQ(synced, 1);
    expectOk("tab Lists");  // the tab shown already: no mistake
    // Tabs are counted from 1 here, so this is the second one, "Notes", unlike rows and segments,
    // which start at 0.
    expectOk("tab 2");
    // The delegate is a local object, so the tab controller is made to let go of it before the
    // test ends.
    tabs->setDelegate(nullptr);
}

namespace {

// Sections whose headers each carry a tap of their own (folding) and a "Show
// All" button; rows with picture marks, one disclosure and one check shown.
struct HeaderButtonList : TableViewController {
    std::vector<std::string> log;
    // One header per section, kept for the life of the list and looked up by section number
    // without a check, so there must be as many as the section count of 2.
    std::vector<std::shared_ptr<View>> headers;
    HeaderButtonList() : TableViewController(TableViewStyle::Grouped) {
        setTitle("Home");
        for (const char* title : {"Today", "Overdue"}) {
            auto header = std::make_shared<View>(Rect(0, 0, 320, 33));
            // The spoken label "Today" and the drawn text "TODAY" differ in letter case, as do
            // "Overdue" and "OVERDUE". The test uses both forms, and the refusal message shows
            // which of them is offered to the user.
            header->setAccessibilityLabel(title);
            auto label = std::make_shared<Label>(Rect(10, 0, 200, 33));
            label->setText(std::string(title) == "Today" ? "TODAY" : "OVERDUE");
            header->addSubview(label);
            auto all = std::make_shared<Button>(Rect(270, 0, 44, 33));
            all->setAccessibilityLabel("Show All");
            // Logs "show" while the header's own gesture logs "fold", so the log tells a tap on
            // the button from one on the header around it. The title is a string literal, so the
            // copied pointer stays valid after the loop.
            all->addTarget(this, [this, title](Control&) { log.push_back(std::string("show ") + title); },
                           ControlEventTouchUpInside);
            header->addSubview(all);
            header->addGestureRecognizer(std::make_shared<GestureRecognizer>(
                [this, title](GestureRecognizer&) { log.push_back(std::string("fold ") + title); }));
            headers.push_back(header);
        }
    }
    int numberOfSectionsInTableView(TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(TableView&, int) override { return 1; }
    std::optional<double> tableViewHeightForHeaderInSection(TableView&, int) override { return 33.0; }
    std::shared_ptr<View> tableViewViewForHeaderInSection(TableView&, int s) override {
        return headers[static_cast<size_t>(s)];
    }
    TableViewCellRef tableViewCellForRowAtIndexPath(TableView&, IndexPath p) override {
        auto cell = std::make_shared<TableViewCell>();
        cell->textLabel().setText(p.section == 0 ? "Work" : "Done");
        // Both marks are put into each cell and one is then hidden: section 0 keeps the disclosure
        // and section 1 the check. The rows therefore test that the renderer goes by what is
        // visible and not by what the cell contains.
        auto disclosure = std::make_shared<ImageView>(Rect(283, 15, 10, 14));
        disclosure->setTextPicture(">");
        auto check = std::make_shared<ImageView>(Rect(280, 15, 14, 14));
        check->setTextPicture("✓");
        (p.section == 0 ? check : disclosure)->setHidden(true);
        cell->contentView().addSubview(disclosure);
        cell->contentView().addSubview(check);
        return cell;
    }
};

}  // namespace

// Checks how a name is resolved when headers hold buttons with the same label: header and button
// together reach one button, the header alone reaches its gesture, and the button alone is
// ambiguous.
TEST_F(ToolkitControlsTest, AControlInASectionHeaderIsTappedByTheHeaderAndItsName) {
    auto list = std::make_shared<HeaderButtonList>();
    auto window = show(std::make_shared<NavigationController>(list));
    std::string text = ScreenRenderer::render(*window);
    // The cell's own picture marks: the disclosure of one row, the check of the other.
    EXPECT_NE(text.find("[0.0] Work                          > |"), std::string::npos) << text;
    EXPECT_NE(text.find("[1.0] Done                          ✓ |"), std::string::npos) << text;
    EXPECT_NE(text.find("| OVERDUE  [Show All]"), std::string::npos) << text;

    // The second header's button, not the header's own tap nor the first header's button.
    expectOk("tap Overdue Show All");
    // A single entry: the tap reached the second header's button and did not fold the section as
    // well.
    EXPECT_EQ(list->log, std::vector<std::string>{"show Overdue"});
    expectOk("tap TODAY Show All");   // by the text the header shows
    expectOk("tap Overdue");          // the header itself
    EXPECT_EQ(list->log, (std::vector<std::string>{"show Overdue", "show Today", "fold Overdue"}));
    // The first names a header that does not exist, the second a real header with a button it does
    // not have. Neither may fall back to the part that does match.
    for (const char* missing : {"tap Later Show All", "tap Overdue Hide"}) {
        auto r = Driver::run(missing);
        EXPECT_FALSE(r.ok) << missing;
        EXPECT_NE(r.message.find("nothing titled"), std::string::npos) << r.message;
    }
    // The button's name alone names both: refused with the way to name each.
    auto r = Driver::run("tap Show All");
    EXPECT_FALSE(r.ok);
    // The suggested commands use the headers' drawn text, which the user can see, and they are of
    // the form already shown to work above.
    EXPECT_EQ(r.message, "\"Show All\" names 2 things on screen: tap TODAY Show All or tap OVERDUE Show All");
    // Still three entries, so the refused taps pressed neither button and folded nothing.
    EXPECT_EQ(list->log.size(), 3u);
}
