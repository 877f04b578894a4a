#include "platform/Driver.hpp"

#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <functional>
#include <limits>
#include <sstream>
#include <tuple>
#include <typeinfo>

#include "platform/AlertView.hpp"
#include "platform/Clock.hpp"
#include "platform/Control.hpp"
#include "platform/ImageView.hpp"
#include "platform/MapView.hpp"
#include "platform/NavigationController.hpp"
#include "platform/PickerView.hpp"
#include "platform/PopoverController.hpp"
#include "platform/RunLoop.hpp"
#include "platform/Thread.hpp"
#include "platform/ScreenRenderer.hpp"
#include "platform/SearchBar.hpp"
#include "platform/SplitViewController.hpp"
#include "platform/TabBarController.hpp"
#include "platform/TableView.hpp"
#include "platform/TextField.hpp"
#include "platform/TextView.hpp"
#include "platform/WebView.hpp"

namespace platform {

namespace {

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// A quoted argument loses its quotes.
std::string unquote(const std::string& s) {
    std::string t = trim(s);
    if (t.size() >= 2 && ((t.front() == '"' && t.back() == '"') || (t.front() == '\'' && t.back() == '\'')))
        return t.substr(1, t.size() - 2);
    return t;
}

// Whether a text on screen (`shown`) is named by what a person typed: as it
// is held, or as the screen draws it, each control character as its mark
// (`␛`, `�` for a C1 control or a direction mark, `␤`), and on a line of its
// own (a row's title, a button's) a line break or tab as a space. Every look-up
// by title goes through here, so whatever the screen draws can be tapped by it.
bool same(const std::string& shown, const std::string& typed) {
    const std::string named = lower(trim(typed));
    return lower(trim(shown)) == named || lower(trim(ScreenRenderer::visible(shown))) == named ||
           lower(trim(ScreenRenderer::drawnOnOneLine(shown))) == named;
}

bool allDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A count written in digits, when it fits an int (a number beyond it is no count).
std::optional<int> wholeNumber(const std::string& s) {
    if (!allDigits(s)) return std::nullopt;
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Written like a row address ("1.2"), whether or not its numbers fit.
bool addressShaped(const std::string& text) {
    std::string t = trim(text);
    auto dot = t.find('.');
    return dot != std::string::npos && allDigits(t.substr(0, dot)) && allDigits(t.substr(dot + 1));
}

std::string sheetInTheWay(ButtonSheet& sheet) {
    const std::string kind = dynamic_cast<AlertView*>(&sheet) ? "an alert" : "an action sheet";
    // One with no button cannot be answered: it goes by itself when what it shows is done.
    if (sheet.numberOfButtons() == 0)
        return (sheet.title().empty() ? kind + " with no button" : "\"" + sheet.title() + "\"") +
               " is under way: it takes no answer; wait for it (wait SECONDS) or quit";
    return kind + " is in the way: answer it first";
}

std::string noRow(const std::string& address) { return "no row " + trim(address) + " on screen"; }

void settle() { RunLoop::main().runUntilIdle(); }

// The longest a wait or a hold may let the clock run: a year.
constexpr double kLongestWait = 86400.0 * 366;
constexpr double kWorkersSettleSeconds = 5.0;

DriverResult settled(DriverResult r) {
    settle();
    return r;
}

// The moment of a touch: the clock's, a hair later for each further touch
// while the clock stands still, so that two taps are two touches on a pinned
// clock too (a cell takes a touch seen twice, at one moment, for one).
double touchTime() {
    static double clockSeen = std::numeric_limits<double>::quiet_NaN(), given = 0;
    const double now = Clock::shared().monotonic();
    if (now == clockSeen) {
        given = std::nextafter(given, std::numeric_limits<double>::infinity());
    } else {
        clockSeen = now;
        given = now;
    }
    return given;
}

void tapView(View& v) {
    Window* w = v.window();
    if (!w) return;
    Point p = v.convertPointToWindow({v.bounds().midX(), v.bounds().midY()});
    // Recognizers on the view or an ancestor see the tap first. They are
    // gathered before any fires: an action may replace the tapped view (a
    // section header that reloads its table) and free it with its recognizers.
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    for (View* a = &v; a; a = a->superview())
        for (const auto& g : a->gestureRecognizers()) recognizers.push_back(g);
    for (const auto& g : recognizers)
        if (g->isEnabled()) {
            g->recognize(p);
            if (g->cancelsTouchesInView()) return;
        }
    double t = touchTime();
    w->touchBegan(p, t);
    w->touchEnded(p, t);
}

// Where look-ups search: everywhere (the default), only one pane (a command
// that names it, or a later pass of the pane order), or everywhere but the
// panes set aside (the first pass: the shown pane and what lies outside the panes).
struct LookupScope {
    View* only = nullptr;
    std::vector<View*> skipped;
};
LookupScope& lookupScope() {
    static LookupScope scope;
    return scope;
}

bool withinView(const View* v, const View* root) { return v && root && v->isDescendantOfView(root); }

// Whether the scope leaves a controller's view out.
bool outOfScope(const View* v) {
    const LookupScope& scope = lookupScope();
    if (scope.only) return !withinView(v, scope.only);
    return std::any_of(scope.skipped.begin(), scope.skipped.end(), [&](View* p) { return withinView(v, p); });
}

void collect(View& v, std::vector<View*>& out) {
    if (v.isHidden() || v.alpha() <= 0.01) return;
    const auto& skipped = lookupScope().skipped;
    if (std::find(skipped.begin(), skipped.end(), &v) != skipped.end()) return;
    // What a view clipped to no area at all holds cannot be seen or touched (a button slid shut).
    if (v.clipsToBounds() && (v.frame().width() <= 0 || v.frame().height() <= 0)) return;
    // A table covered by another (a search's results) shows only its header and that table.
    if (auto* t = dynamic_cast<TableView*>(&v))
        if (TableView* over = t->coveringTable()) {
            if (auto& h = t->tableHeaderView()) collect(*h, out);
            collect(*over, out);
            return;
        }
    out.push_back(&v);
    auto subs = v.subviews();
    std::stable_sort(subs.begin(), subs.end(), [](auto& a, auto& b) {
        if (a->frame().y() != b->frame().y()) return a->frame().y() < b->frame().y();
        return a->frame().x() < b->frame().x();
    });
    for (auto& s : subs) collect(*s, out);
}

void visibleTree(ViewController* vc, std::vector<ViewController*>& out) {
    if (!vc) return;
    out.push_back(vc);
    for (auto* c : vc->visibleChildViewControllers()) visibleTree(c, out);
}

// The screen the user sees: the topmost full-screen or sheet presentation, else the root.
ViewController* frontController() {
    Window* w = Window::keyWindow();
    if (!w || !w->rootViewController()) return nullptr;
    ViewController* c = w->rootViewController().get();
    while (c->presentedViewController()) c = c->presentedViewController();
    return c;
}

// Whether the label is a control's own (a button's title), inside the cell.
bool labelOfControl(const Label& label, const View& cell) {
    for (View* a = label.superview(); a && a != &cell; a = a->superview())
        if (dynamic_cast<Control*>(a)) return true;
    return false;
}

std::string cellTitle(TableViewCell& cell) {
    if (!cell.textLabel().text().empty()) return cell.textLabel().text();
    std::vector<View*> views;
    collect(cell.contentView(), views);
    for (auto* v : views)
        if (auto* l = dynamic_cast<Label*>(v); l && !l->text().empty() && !labelOfControl(*l, cell)) return l->text();
    return "";
}

// ---- panes: the screens a container lays side by side ----------------------------

struct Pane {
    std::string name;
    View* view = nullptr;
};

Rect windowRect(View& v) {
    const Point at = v.convertPointToWindow({v.bounds().x(), v.bounds().y()});
    return Rect(at.x, at.y, v.bounds().width(), v.bounds().height());
}

bool showsSomething(View& pane);

// Whether a screen's view holds a list or a title bar: a pane, not a column
// of buttons (a tablet's group column, which is searched with the shown pane
// as the tab bar is).
bool holdsListOrBar(View& v) {
    std::vector<View*> views;
    collect(v, views);
    return std::any_of(views.begin(), views.end(),
                       [](View* s) { return dynamic_cast<TableView*>(s) || dynamic_cast<NavigationBar*>(s); });
}

// The panes of the screen shown, left to right: the screens the outermost
// container lays side by side that hold a list or a title bar, or nothing
// yet (a tablet's list column and detail pane; the settings column and its
// page). Named by place: "left", "right" and "middle" between them
// ("middle1", "middle2" ... when more).
std::vector<Pane> screenPanes() {
    std::vector<ViewController*> todo{frontController()};
    for (size_t next = 0; next < todo.size(); ++next) {
        if (!todo[next]) continue;
        std::vector<std::pair<Rect, View*>> placed;
        for (auto* child : todo[next]->visibleChildViewControllers()) {
            todo.push_back(child);
            if (!child->isViewLoaded()) continue;
            View& v = *child->view();
            if (!v.window() || v.isHidden() || v.alpha() <= 0.01 || v.bounds().width() < 1 || v.bounds().height() < 1)
                continue;
            placed.push_back({windowRect(v), &v});
        }
        if (placed.size() < 2) continue;
        std::sort(placed.begin(), placed.end(), [](auto& a, auto& b) { return a.first.x() < b.first.x(); });
        bool sideBySide = true;
        for (size_t i = 0; i + 1 < placed.size(); ++i) {
            const Rect &a = placed[i].first, &b = placed[i + 1].first;
            sideBySide = sideBySide && a.maxX() <= b.x() + 1 && a.y() < b.maxY() && b.y() < a.maxY();
        }
        if (!sideBySide) continue;
        placed.erase(std::remove_if(placed.begin(), placed.end(),
                                    [](auto& p) { return !holdsListOrBar(*p.second) && showsSomething(*p.second); }),
                     placed.end());
        if (placed.size() < 2) return {};
        std::vector<Pane> panes;
        for (size_t i = 0; i < placed.size(); ++i) {
            std::string name = i == 0 ? "left" : i + 1 == placed.size() ? "right" : "middle";
            if (name == "middle" && placed.size() > 3) name += std::to_string(i);
            panes.push_back({name, placed[i].second});
        }
        return panes;
    }
    return {};
}

// Whether a pane shows more than its background (a detail pane without a screen does not).
bool showsSomething(View& pane) {
    std::vector<View*> views;
    collect(pane, views);
    return std::any_of(views.begin(), views.end(), [&](View* v) {
        return v != &pane && typeid(*v) != typeid(View) && !dynamic_cast<ImageView*>(v);
    });
}

// The pane a command that names none looks in first: the rightmost one that
// shows something (the page beside its list, the details beside theirs).
size_t shownPane(const std::vector<Pane>& panes) {
    for (size_t i = panes.size(); i-- > 0;)
        if (showsSomething(*panes[i].view)) return i;
    return 0;
}

// Runs a look-up pane by pane, as a person reads a screen of panes: first
// the popovers, the shown pane and what lies outside the panes (the tab
// bar), then each other pane from the right; the first pass that finds
// something answers. A command that names its pane looks only there.
template <class Find>
auto inPaneOrder(Find&& find) -> decltype(find()) {
    LookupScope& scope = lookupScope();
    if (scope.only || !scope.skipped.empty()) return find();
    const std::vector<Pane> panes = screenPanes();
    if (panes.size() < 2) return find();
    struct Restore {
        ~Restore() { lookupScope() = LookupScope{}; }
    } restore;
    const size_t shown = shownPane(panes);
    for (size_t i = 0; i < panes.size(); ++i)
        if (i != shown) scope.skipped.push_back(panes[i].view);
    if (auto found = find()) return found;
    scope.skipped.clear();
    for (size_t i = panes.size(); i-- > 0;) {
        if (i == shown) continue;
        scope.only = panes[i].view;
        if (auto found = find()) return found;
    }
    return decltype(find()){};
}

// "left.0.1" or "right:Add Note": a pane's name, then a row address (after
// "." or ":") or a title (after ":"); none when the text names no pane.
struct PaneQualified {
    std::string pane, rest;
};

std::optional<PaneQualified> paneQualifier(const std::string& text) {
    const std::string t = trim(text);
    const auto cut = t.find_first_of(".:");
    if (cut == std::string::npos || cut == 0) return std::nullopt;
    const std::string name = lower(t.substr(0, cut)), rest = trim(t.substr(cut + 1));
    const bool middle = name.rfind("middle", 0) == 0 && (name.size() == 6 || allDigits(name.substr(6)));
    if (!(name == "left" || name == "right" || middle)) return std::nullopt;
    if (t[cut] == '.' && !addressShaped(rest.substr(0, rest.find(' ')))) return std::nullopt;
    return PaneQualified{name, rest};
}

// While it lives, look-ups see only the pane named so; `problem` says why
// there is none.
class PaneScope {
public:
    explicit PaneScope(const std::string& name) {
        const std::vector<Pane> panes = screenPanes();
        std::string names;
        for (const auto& p : panes) {
            names += (names.empty() ? "" : ", ") + p.name;
            if (p.name == name) {
                lookupScope() = LookupScope{p.view, {}};
                set_ = true;
            }
        }
        if (set_) return;
        problem_ = panes.empty() ? "this screen shows no panes side by side: leave out \"" + name + "\""
                                 : "no pane \"" + name + "\" on screen (the panes: " + names + ")";
    }
    ~PaneScope() {
        if (set_) lookupScope() = LookupScope{};
    }
    PaneScope(const PaneScope&) = delete;
    PaneScope& operator=(const PaneScope&) = delete;
    const std::string& problem() const { return problem_; }

private:
    bool set_ = false;
    std::string problem_;
};

struct Found {
    TableView* table = nullptr;
    IndexPath path;
};

std::optional<Found> findRow(IndexPath p) {
    return inPaneOrder([&]() -> std::optional<Found> {
        for (auto* t : Driver::visibleTables())
            if (t->isValidIndexPath(p) && !t->rowPartsGroups(p)) return Found{t, p};
        return std::nullopt;
    });
}

// Whether any text of the cell reads so.
bool cellShows(TableViewCell& cell, const std::string& title) {
    if (same(cell.textLabel().text(), title)) return true;
    std::vector<View*> views;
    collect(cell.contentView(), views);
    for (auto* v : views)
        if (auto* l = dynamic_cast<Label*>(v); l && same(l->text(), title) && !labelOfControl(*l, cell)) return true;
    return false;
}

// The row whose title reads so; else the first row with a text that does (a
// title beside a count that reads first, like a list row's badge).
std::optional<Found> findRowTitled(const std::string& title) {
    return inPaneOrder([&]() -> std::optional<Found> {
        for (auto* t : Driver::visibleTables())
            for (auto p : t->indexPathsForVisibleRows())
                if (auto* cell = t->cellForRowAtIndexPath(p); cell && !t->rowPartsGroups(p) && same(cellTitle(*cell), title))
                    return Found{t, p};
        for (auto* t : Driver::visibleTables())
            for (auto p : t->indexPathsForVisibleRows())
                if (auto* cell = t->cellForRowAtIndexPath(p); cell && !t->rowPartsGroups(p) && cellShows(*cell, title))
                    return Found{t, p};
        return std::nullopt;
    });
}

// What a section header shows: its title, or the texts of its header view.
bool headerCalled(View& header, const std::string& title) {
    if (same(header.accessibilityLabel(), title)) return true;
    std::vector<View*> views;
    collect(header, views);
    for (auto* v : views)
        if (auto* l = dynamic_cast<Label*>(v); l && same(l->text(), title)) return true;
    return false;
}

// The view of a visible section header with that title (or a text of its view).
View* sectionHeaderTitled(const std::string& title) {
    for (auto* t : Driver::visibleTables())
        for (int s = 0; s < t->numberOfSections(); ++s) {
            View* header = t->headerViewForSection(s);
            if (!header || !header->window() || header->isHidden()) continue;
            if (same(t->titleForHeaderInSection(s), title) || headerCalled(*header, title)) return header;
        }
    return nullptr;
}

// A control (outside rows) that shows the text in a label of its own, as a
// detail screen's top area shows its record's title; the control spoken by a
// longer label is found by what it shows.
Control* controlShowing(const std::string& title);

// The row in view, as a finger brings it: a row out of view is scrolled to
// the middle, a row partly in view (cut by the table's edge, under a bar)
// just enough to show it whole.
TableViewCell* showRow(const Found& f) {
    if (!f.table->cellForRowAtIndexPath(f.path)) {
        f.table->scrollToRowAtIndexPath(f.path, TableViewScrollPosition::Middle, false);
    } else {
        const Rect row = f.table->rectForRowAtIndexPath(f.path), shown = f.table->bounds();
        if (row.y() < shown.y() || row.maxY() > shown.maxY())
            f.table->scrollToRowAtIndexPath(f.path, TableViewScrollPosition::None, false);
    }
    // A table laid whole in a scrolling area: the area scrolls the row into view.
    for (View* a = f.table->superview(); a; a = a->superview())
        if (auto* area = dynamic_cast<ScrollView*>(a); area && area->isScrollEnabled()) {
            const Rect row = f.table->rectForRowAtIndexPath(f.path);
            const Point top = f.table->convertPoint({row.x(), row.y()}, area);
            area->scrollRectToVisible(Rect(top.x, top.y, row.width(), row.height()), false);
        }
    if (Window* w = f.table->window()) w->updateDisplay();
    return f.table->cellForRowAtIndexPath(f.path);
}

// A view in view, as a finger brings it: each scrolling area around it
// scrolls the least that shows it whole (a search bar above a list's rows,
// scrolled out of sight).
void bringIntoView(View& v) {
    for (View* a = v.superview(); a; a = a->superview())
        if (auto* area = dynamic_cast<ScrollView*>(a); area && area->isScrollEnabled())
            area->scrollRectToVisible(v.convertRect(v.bounds(), area), false);
    if (Window* w = v.window()) w->updateDisplay();
}

// Why a touch in the middle of a row shown would not reach it (the table
// cannot scroll it clear of what covers it: a bar, the keyboard, the
// screen's edge); "" when it would.
std::string rowOutOfReach(TableViewCell& cell, IndexPath path) {
    Window* w = cell.window();
    if (!w) return "row " + path.description() + " is not on screen";
    const Point p = cell.convertPointToWindow({cell.bounds().midX(), cell.bounds().midY()});
    View* hit = w->hitTest(p);
    // The cell, a control in it, or the table around it (a cell that takes no
    // touches of its own); not a view around the table, which the touch would
    // reach instead of the row (a row lying beyond its table's superview).
    TableView* table = cell.tableView();
    if (hit && (hit == &cell || hit->isDescendantOfView(&cell) ||
                (cell.isDescendantOfView(hit) && table && (hit == table || hit->isDescendantOfView(table)))))
        return "";
    return "row " + path.description() +
           (p.y > w->bounds().midY() ? " is below the screen: scroll down" : " is above the screen: scroll up");
}

// A text with each run of spaces and tabs made one space, as a page shows it.
std::string oneSpaced(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\t') c = ' ';
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    }
    return out;
}

// Whether a line of the page's text (or the whole of it) reads so. A page
// shows runs of spaces as one: the text is found as drawn and as written.
bool pageShowsLine(WebView& web, const std::string& written) {
    const std::string text = web.plainText(), title = oneSpaced(written);
    if (same(text, title)) return true;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (!trim(line).empty() && same(line, title)) return true;
    return false;
}

template <class T>
std::vector<T*> visibleViewsOfKind() {
    std::vector<T*> out;
    for (auto* v : Driver::visibleViews())
        if (auto* t = dynamic_cast<T*>(v)) out.push_back(t);
    return out;
}

Control* controlShowing(const std::string& title) {
    for (auto* c : visibleViewsOfKind<Control>()) {
        if (dynamic_cast<Button*>(c)) continue;
        std::vector<View*> views;
        for (const auto& sub : c->subviews()) collect(*sub, views);
        for (auto* v : views) {
            auto* l = dynamic_cast<Label*>(v);
            if (!l || !same(l->text(), title)) continue;
            // The label belongs to the nearest control around it.
            View* owner = l->superview();
            while (owner && owner != c && !dynamic_cast<Control*>(owner)) owner = owner->superview();
            if (owner == c) return c;
        }
    }
    return nullptr;
}

std::vector<BarButtonItemRef> visibleBarItems() {
    std::vector<BarButtonItemRef> out;
    for (auto* nav : Driver::visibleNavigationControllers()) {
        if (auto* top = nav->topViewController()) {
            auto& item = top->navigationItem();
            for (auto& b : item.leftBarButtonItems()) out.push_back(b);
            for (auto& b : item.rightBarButtonItems()) out.push_back(b);
        }
        if (!nav->isToolbarHidden())
            for (auto& b : nav->toolbar().items()) out.push_back(b);
    }
    auto add = [&out](const std::vector<BarButtonItemRef>& items) {
        for (auto& b : items)
            if (std::find(out.begin(), out.end(), b) == out.end()) out.push_back(b);
    };
    // Toolbars and title bars inside a screen's own view.
    for (auto* bar : visibleViewsOfKind<Toolbar>()) add(bar->items());
    for (auto* bar : visibleViewsOfKind<NavigationBar>())
        if (NavigationItem* item = bar->topItem()) {
            add(item->leftBarButtonItems());
            add(item->rightBarButtonItems());
        }
    return out;
}

// A control that `fits` inside a row (by address) or titled row, or one outside
// rows called so (its spoken label or title); without a target the first on screen.
Control* controlInPane(const std::string& target, const std::function<bool(Control&)>& fits);

Control* controlIn(const std::string& target, const std::function<bool(Control&)>& fits) {
    return inPaneOrder([&] { return controlInPane(target, fits); });
}

Control* controlInPane(const std::string& target, const std::function<bool(Control&)>& fits) {
    std::optional<Found> row;
    IndexPath p;
    if (!target.empty()) row = Driver::parseIndexPath(target, p) ? findRow(p) : findRowTitled(target);
    std::vector<View*> views;
    if (row) {
        TableViewCell* cell = showRow(*row);
        if (!cell) return nullptr;
        collect(*cell, views);
    } else {
        views = Driver::visibleViews();
        // A control standing in a bar as a button (a switch in a title bar).
        for (auto& item : visibleBarItems())
            if (auto& custom = item->customView()) collect(*custom, views);
    }
    for (auto* v : views) {
        auto* c = dynamic_cast<Control*>(v);
        if (!c || !fits(*c)) continue;
        if (row || target.empty() || same(c->accessibilityLabel(), target) ||
            same(ScreenRenderer::spokenTitle(*c), target))
            return c;
    }
    return nullptr;
}

TextInput* editedText() {
    Responder* r = Responder::current();
    if (auto* f = dynamic_cast<TextField*>(r)) return f;
    if (auto* t = dynamic_cast<TextView*>(r)) return t;
    return nullptr;
}

}  // namespace

// ---- what is on screen ---------------------------------------------------------

std::vector<ViewController*> Driver::visibleControllers() {
    std::vector<ViewController*> out;
    const LookupScope& scope = lookupScope();
    // One copy of the list: the loop must not compare iterators of two copies.
    const auto pops = PopoverController::visiblePopovers();
    if (!scope.only)
        for (auto it = pops.rbegin(); it != pops.rend(); ++it) visibleTree((*it)->contentViewController().get(), out);
    std::vector<ViewController*> shown;
    visibleTree(frontController(), shown);
    // Within a pane: the screens whose views lie in it (its containers' are wider).
    for (auto* c : shown)
        if (!(scope.only || !scope.skipped.empty()) || (c->isViewLoaded() && !outOfScope(c->view().get())))
            out.push_back(c);
    return out;
}

std::vector<View*> Driver::visibleViews() {
    std::vector<View*> out;
    if (View* pane = lookupScope().only) {
        collect(*pane, out);
        return out;
    }
    auto pops = PopoverController::visiblePopovers();
    for (auto it = pops.rbegin(); it != pops.rend(); ++it)
        if ((*it)->containerView()) collect(*(*it)->containerView(), out);
    if (ViewController* front = frontController()) collect(*front->view(), out);
    else if (Window* w = Window::keyWindow()) collect(*w, out);
    return out;
}

std::vector<TableView*> Driver::visibleTables() { return visibleViewsOfKind<TableView>(); }

std::vector<NavigationController*> Driver::visibleNavigationControllers() {
    std::vector<NavigationController*> out;
    for (auto* c : visibleControllers())
        if (auto* n = dynamic_cast<NavigationController*>(c)) out.push_back(n);
    // The detail pane's stack (the later one) is the one the user works in first.
    std::stable_partition(out.begin(), out.end(), [](NavigationController* n) {
        auto* split = n->splitViewController();
        return split && split->detailViewController() == n;
    });
    return out;
}

bool Driver::parseIndexPath(const std::string& text, IndexPath& out) {
    std::string t = trim(text);
    auto dot = t.find('.');
    if (dot == std::string::npos) return false;
    auto section = wholeNumber(t.substr(0, dot)), row = wholeNumber(t.substr(dot + 1));
    if (!section || !row) return false;
    out = IndexPath{*section, *row};
    return true;
}

// ---- commands -----------------------------------------------------------------

namespace {

// The row on screen that shows a delete button of its own (opened by its Edit), if one does.
std::optional<IndexPath> rowShowingOwnDelete() {
    for (auto* t : Driver::visibleTables())
        for (auto p : t->indexPathsForVisibleRows())
            if (TableViewCell* cell = t->cellForRowAtIndexPath(p); cell && cell->openOwnDeleteButtonView()) return p;
    return std::nullopt;
}

DriverResult tapFound(const Found& f) {
    TableViewCell* cell = showRow(f);
    if (!cell) return DriverResult::failure("row " + f.path.description() + " cannot be shown");
    std::string why = rowOutOfReach(*cell, f.path);
    // While a text is edited, what covers the list with the keyboard takes the
    // touch and ends the edit, as a finger's would; then the row is tapped.
    if (!why.empty() && editedText()) {
        if (Responder* r = Responder::current()) r->resignFirstResponder();
        settle();
        cell = showRow(f);
        if (!cell) return DriverResult::failure("row " + f.path.description() + " cannot be shown");
        why = rowOutOfReach(*cell, f.path);
    }
    // A row showing a delete button of its own lays a cover over the list
    // that takes the next touch: a finger on another row closes the button
    // and taps nothing else. So does this tap, and says so.
    if (Window* w = cell->window(); !why.empty() && w)
        if (auto open = rowShowingOwnDelete()) {
            const Point p = cell->convertPointToWindow({cell->bounds().midX(), cell->bounds().midY()});
            const double t = touchTime();
            w->touchBegan(p, t);
            w->touchEnded(p, t);
            return settled(DriverResult::success("(row " + open->description() +
                                                 " showed Delete: the touch closed it, as a finger's does; row " +
                                                 f.path.description() + " was not tapped)"));
        }
    if (!why.empty()) return DriverResult::failure(why);
    tapView(*cell);
    return settled(DriverResult::success());
}

// "HEADER NAME": a control in the section header called HEADER (each home
// section's "Show All", say), found by its spoken label or title; none when
// no split of the words names a header and a control of it.
std::optional<DriverResult> tapInSectionHeader(const std::string& words, bool act) {
    for (size_t space = words.find(' '); space != std::string::npos; space = words.find(' ', space + 1)) {
        View* header = sectionHeaderTitled(trim(words.substr(0, space)));
        if (!header) continue;
        const std::string name = trim(words.substr(space + 1));
        std::vector<View*> views;
        collect(*header, views);
        for (auto* v : views) {
            auto* c = dynamic_cast<Control*>(v);
            auto* b = dynamic_cast<Button*>(v);
            if (!c || !(same(c->accessibilityLabel(), name) || (b && same(b->currentTitle(), name))))
                continue;
            if (!act) return DriverResult::success();
            if (!c->isEnabled()) return DriverResult::failure("\"" + name + "\" is disabled");
            // The button takes the tap, not the header's own tap recognizer.
            c->sendActionsForControlEvents(ControlEventTouchUpInside);
            return settled(DriverResult::success());
        }
    }
    return std::nullopt;
}

}  // namespace

DriverResult Driver::tapRow(IndexPath p) {
    if (auto sheet = ButtonSheet::frontmostSheet()) return DriverResult::failure(sheetInTheWay(*sheet));
    auto f = findRow(p);
    if (!f) return DriverResult::failure("no row " + p.description() + " on screen");
    return tapFound(*f);
}

namespace {

// The control of a row called so: its spoken label, a button's title or its image's name.
Control* controlInRowNamed(TableViewCell& cell, const std::string& name) {
    std::vector<View*> views;
    collect(cell, views);
    for (auto* v : views) {
        auto* c = dynamic_cast<Control*>(v);
        if (!c) continue;
        auto* b = dynamic_cast<Button*>(c);
        if (same(c->accessibilityLabel(), name) || (b && same(b->currentTitle(), name)) ||
            (b && b->currentImage() && same(b->currentImage()->name(), name)))
            return c;
    }
    return nullptr;
}

}  // namespace

DriverResult Driver::tapInRow(IndexPath p, const std::string& rawName) {
    if (auto sheet = ButtonSheet::frontmostSheet()) return DriverResult::failure(sheetInTheWay(*sheet));
    auto f = findRow(p);
    if (!f) return DriverResult::failure("no row " + p.description() + " on screen");
    TableViewCell* cell = showRow(*f);
    if (!cell) return DriverResult::failure("row " + p.description() + " cannot be shown");
    std::string name = unquote(rawName);
    Control* c = controlInRowNamed(*cell, name);
    if (!c) return DriverResult::failure("row " + p.description() + " has no \"" + name + "\"");
    if (!c->isEnabled()) return DriverResult::failure("\"" + name + "\" is disabled");
    tapView(*c);
    return settled(DriverResult::success());
}

namespace {

// How a person names one of several controls sharing a title: the title
// after its section header's text ("PRIORITY Show All") or after its row's
// address ("1.2 Edit"); "" when neither tells it apart.
std::string nameAmongMany(Control& c, const std::string& title) {
    for (auto* t : Driver::visibleTables()) {
        for (int s = 0; s < t->numberOfSections(); ++s) {
            View* header = t->headerViewForSection(s);
            if (!header || !c.isDescendantOfView(header)) continue;
            // The header's title, else the first text of its own (not a button's).
            std::string name = trim(t->titleForHeaderInSection(s));
            std::vector<View*> views;
            collect(*header, views);
            for (auto* v : views) {
                auto* l = dynamic_cast<Label*>(v);
                if (name.empty() && l && !labelOfControl(*l, *header)) name = trim(l->text());
            }
            return name.empty() || sectionHeaderTitled(name) != header ? "" : name + " " + title;
        }
        for (View* a = c.superview(); a; a = a->superview())
            if (auto* cell = dynamic_cast<TableViewCell*>(a)) {
                auto path = t->indexPathForCell(cell);
                if (path && cell->tableView() == t) return path->description() + " " + title;
                break;
            }
    }
    return "";
}

// Whether each name is given and none twice.
bool tellApart(const std::vector<std::string>& names) {
    if (std::find(names.begin(), names.end(), "") != names.end()) return false;
    for (size_t i = 0; i < names.size(); ++i)
        if (std::find(names.begin() + static_cast<std::ptrdiff_t>(i) + 1, names.end(), names[i]) != names.end())
            return false;
    return true;
}

// "2nd": how things titled alike that nothing else tells apart are named,
// counted from 1 in the order the screen draws them.
std::string ordinal(size_t n) {
    const size_t tens = n % 100, ones = n % 10;
    const char* suffix = tens >= 11 && tens <= 13 ? "th"
                         : ones == 1                ? "st"
                         : ones == 2                ? "nd"
                         : ones == 3                ? "rd"
                                                    : "th";
    return std::to_string(n) + suffix;
}

// "2nd Priority ascending": the count and the title after it; none when the
// text does not start with an ordinal and a space.
std::optional<std::pair<size_t, std::string>> countedTitle(const std::string& text) {
    const auto sp = text.find(' ');
    if (sp == std::string::npos || sp < 3) return std::nullopt;
    const std::string word = lower(text.substr(0, sp)), title = trim(text.substr(sp + 1));
    const auto n = wholeNumber(word.substr(0, sp - 2));
    if (!n || *n < 1 || ordinal(static_cast<size_t>(*n)) != word || title.empty()) return std::nullopt;
    return std::pair{static_cast<size_t>(*n), title};
}

// The names of several things titled alike: `told` when they tell each
// apart, else each counted ("1st Edit", "2nd Edit").
std::vector<std::string> namesOrCounts(std::vector<std::string> told, const std::string& title) {
    if (tellApart(told)) return told;
    for (size_t i = 0; i < told.size(); ++i) told[i] = ordinal(i + 1) + " " + trim(title);
    return told;
}

// A title several things on screen answer to is refused with the ways to
// name each (`names`, told apart); none when there is only one.
std::optional<DriverResult> severalTitled(const std::string& title, const std::vector<std::string>& names) {
    if (names.size() < 2 || !tellApart(names)) return std::nullopt;
    std::string choices;
    for (size_t i = 0; i < names.size(); ++i)
        choices += std::string(i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + "tap " + names[i];
    return DriverResult::failure("\"" + title + "\" names " + std::to_string(names.size()) +
                                 " things on screen: " + choices);
}

// The bar buttons titled so, else the controls (a button by its title or
// spoken label, another control by its spoken label): what a tap on the
// title chooses among when no row is titled so, in the order drawn, with
// the name of each. None when nothing is.
struct ButtonsTitled {
    std::string title;
    std::vector<BarButtonItemRef> items;
    std::vector<Control*> controls;
    std::vector<std::string> names;
    size_t size() const { return items.empty() ? controls.size() : items.size(); }
    // Taps the one at `index` (without `act` only says it would).
    DriverResult tap(size_t index, bool act) const {
        if (!act) return DriverResult::success();
        if (!items.empty()) {
            if (!items[index]->press()) return DriverResult::failure("\"" + title + "\" is disabled");
            return settled(DriverResult::success());
        }
        if (!controls[index]->isEnabled()) return DriverResult::failure("\"" + title + "\" is disabled");
        tapView(*controls[index]);
        return settled(DriverResult::success());
    }
};

std::optional<ButtonsTitled> buttonsTitled(const std::string& title) {
    ButtonsTitled found{trim(title), {}, {}, {}};
    for (auto& item : visibleBarItems())
        if (same(item->displayTitle(), title)) found.items.push_back(item);
    if (!found.items.empty()) {
        // Bar buttons have no address: counted.
        found.names = namesOrCounts(std::vector<std::string>(found.items.size()), title);
        return found;
    }
    for (auto* c : visibleViewsOfKind<Control>()) {
        auto* b = dynamic_cast<Button*>(c);
        if (b ? same(ScreenRenderer::spokenTitle(*b), title) || same(b->accessibilityLabel(), title)
              : same(c->accessibilityLabel(), title))
            found.controls.push_back(c);
    }
    if (found.controls.empty()) return std::nullopt;
    // By their section header or row where that tells them apart, else counted.
    std::vector<std::string> told;
    for (auto* c : found.controls) told.push_back(nameAmongMany(*c, found.title));
    found.names = namesOrCounts(std::move(told), title);
    return found;
}

// "2nd Priority ascending": the one so counted among the buttons titled
// alike; none when nothing is titled so here.
std::optional<DriverResult> tapCountedHere(size_t n, const std::string& title, bool act) {
    auto buttons = buttonsTitled(title);
    if (!buttons) return std::nullopt;
    if (n > buttons->size())
        return DriverResult::failure("\"" + buttons->title + "\" names " + std::to_string(buttons->size()) +
                                     (buttons->size() == 1 ? " thing" : " things") + " on screen, not " +
                                     std::to_string(n));
    return buttons->tap(n - 1, act);
}

// Taps what is titled so where the look-ups search now; none when nothing
// is. Without `act` it only looks: what it answers tells what a tap would
// find (a refusal of several things titled so included).
std::optional<DriverResult> tapTitledHere(const std::string& title, bool act) {
    if (auto f = findRowTitled(title)) {
        // Rows whose titles read so (not those that only show the text).
        std::vector<std::string> rows;
        for (auto* t : Driver::visibleTables())
            for (auto p : t->indexPathsForVisibleRows())
                if (auto* cell = t->cellForRowAtIndexPath(p); cell && !t->rowPartsGroups(p) && same(cellTitle(*cell), title))
                    rows.push_back(p.description());
        if (auto refused = severalTitled(title, rows)) return refused;
        return act ? tapFound(*f) : DriverResult::success();
    }
    if (auto buttons = buttonsTitled(title)) {
        if (auto refused = severalTitled(title, buttons->names)) return refused;
        return buttons->tap(0, act);
    }
    if (View* header = sectionHeaderTitled(title)) {
        if (!act) return DriverResult::success();
        tapView(*header);
        return settled(DriverResult::success());
    }
    if (Control* c = controlShowing(title)) {
        if (!act) return DriverResult::success();
        if (!c->isEnabled()) return DriverResult::failure("\"" + title + "\" is disabled");
        tapView(*c);
        return settled(DriverResult::success());
    }
    for (auto* f : visibleViewsOfKind<TextField>())
        if (same(f->placeholder(), title) || same(f->text(), title)) {
            if (!act) return DriverResult::success();
            bringIntoView(*f);
            tapView(*f);
            return settled(DriverResult::success());
        }
    for (auto* c : Driver::visibleControllers())
        if (auto* tabs = dynamic_cast<TabBarController*>(c))
            for (size_t i = 0; i < tabs->viewControllers().size(); ++i)
                if (same(tabs->viewControllers()[i]->tabBarItem().title(), title))
                    return act ? Driver::selectTab(std::to_string(i + 1)) : DriverResult::success();
    for (auto* bar : visibleViewsOfKind<SearchBar>())
        if (bar->showsCancelButton() && same("cancel", title)) {
            if (!act) return DriverResult::success();
            bar->pressCancelButton();
            return settled(DriverResult::success());
        }
    for (auto* bar : visibleViewsOfKind<SearchBar>())
        if (same(bar->placeholder(), title) || same("search", title)) {
            if (!act) return DriverResult::success();
            bringIntoView(*bar);
            bar->becomeFirstResponder();
            return settled(DriverResult::success());
        }
    if (auto tapped = tapInSectionHeader(title, act)) return *tapped;
    // A page shown in a web view (a note), by its spoken label or a line of its text.
    for (auto* web : visibleViewsOfKind<WebView>())
        if (same(web->accessibilityLabel(), title) || pageShowsLine(*web, title)) {
            if (!act) return DriverResult::success();
            // The page's click handler decides (a note's opens its editor instead of loading).
            if (web->clickAddress().empty())
                return DriverResult::failure("the page \"" + title + "\" does nothing when tapped");
            web->tapPage();
            return settled(DriverResult::success());
        }
    return std::nullopt;
}

// A tap on what is titled so, on the alert up, or nothing when nothing is.
std::optional<DriverResult> tapTitledOrNothing(const std::string& rawTitle, bool act) {
    std::string title = unquote(rawTitle);
    if (auto sheet = ButtonSheet::frontmostSheet()) {
        for (int i = 0; i < sheet->numberOfButtons(); ++i)
            if (same(sheet->buttonTitleAtIndex(i), title)) return act ? Driver::answer(title) : DriverResult::success();
        return DriverResult::failure(sheetInTheWay(*sheet));
    }
    if (auto tapped = inPaneOrder([&] { return tapTitledHere(title, act); })) return tapped;
    // Buttons titled alike, one named by its count ("2nd Edit").
    if (auto counted = countedTitle(title))
        return inPaneOrder([&] { return tapCountedHere(counted->first, counted->second, act); });
    return std::nullopt;
}

// What `tap` does with its target (after a pane's name): a row by its
// address, a control in it by its name after the address, else what is
// titled so. Without `act` it only looks; none when the target names nothing.
std::optional<DriverResult> tapTarget(const std::string& target, bool act) {
    const auto sp = target.find(' ');
    const std::string first = target.substr(0, sp);
    if (!addressShaped(first)) {
        if (auto tapped = tapTitledOrNothing(target, act)) return tapped;
        return act ? std::optional(DriverResult::failure("nothing titled \"" + unquote(target) + "\" on screen"))
                   : std::nullopt;
    }
    IndexPath p;
    if (act) {
        if (!Driver::parseIndexPath(first, p)) return DriverResult::failure(noRow(first));
        return sp == std::string::npos ? Driver::tapRow(p) : Driver::tapInRow(p, target.substr(sp + 1));
    }
    if (!Driver::parseIndexPath(first, p)) return std::nullopt;
    auto f = findRow(p);
    if (!f) return std::nullopt;
    if (sp == std::string::npos) return DriverResult::success();
    TableViewCell* cell = f->table->cellForRowAtIndexPath(p);
    if (!cell || !controlInRowNamed(*cell, unquote(target.substr(sp + 1)))) return std::nullopt;
    return DriverResult::success();
}

}  // namespace

DriverResult Driver::tapTitled(const std::string& rawTitle) {
    if (auto tapped = tapTitledOrNothing(rawTitle, true)) return *tapped;
    return DriverResult::failure("nothing titled \"" + unquote(rawTitle) + "\" on screen");
}

DriverResult Driver::back() {
    for (auto* nav : visibleNavigationControllers())
        if (nav->navigationBar().pressBackButton()) return settled(DriverResult::success());
    // A presented screen is left by its own buttons: its Cancel leaves it
    // as it found things; without one, the buttons are named.
    if (ViewController* front = frontController(); front && front->presentingViewController()) {
        for (auto& item : visibleBarItems())
            if (same(item->displayTitle(), "Cancel") && item->isEnabled() && item->press())
                return settled(DriverResult::success("(no back button here: Cancel was pressed)"));
        std::string buttons;
        for (auto& item : visibleBarItems())
            if (!item->displayTitle().empty() && item->isEnabled())
                buttons += (buttons.empty() ? "" : " or ") + item->displayTitle();
        if (!buttons.empty()) return DriverResult::failure("there is no back button: this screen is left by " + buttons);
    }
    return DriverResult::failure("there is no back button");
}

DriverResult Driver::selectTab(const std::string& which) {
    for (auto* c : visibleControllers()) {
        auto* tabs = dynamic_cast<TabBarController*>(c);
        if (!tabs) continue;
        int index = -1;
        std::string w = unquote(which);
        if (allDigits(w)) index = wholeNumber(w).value_or(0) - 1;
        for (size_t i = 0; index < 0 && i < tabs->viewControllers().size(); ++i)
            if (same(tabs->viewControllers()[i]->tabBarItem().title(), w)) index = static_cast<int>(i);
        if (index < 0 || index >= static_cast<int>(tabs->viewControllers().size()))
            return DriverResult::failure("no tab \"" + w + "\"");
        const bool shownAlready = index == tabs->selectedIndex();
        // Tapping the tab shown already is no mistake, whatever the tab makes of it.
        if (!tabs->tapTab(index) && !shownAlready) return settled(DriverResult::failure("the tab refused to open"));
        return settled(DriverResult::success());
    }
    return DriverResult::failure("there are no tabs");
}

namespace {

// What a field did not take of a text typed or pasted into it, when it did not take all.
std::string notTakenNote(size_t held, size_t lost, size_t given, bool pasting) {
    const std::string what = " of the " + std::to_string(given) + (pasting ? " pasted" : " typed");
    return "(the field holds " + std::to_string(held) + (held == 1 ? " character: " : " characters: ") +
           (lost == given ? "none" + what + (given == 1 ? " was" : " were") + " taken)"
                          : std::to_string(lost) + what + (lost == 1 ? " was" : " were") + " not taken)");
}

// Types into the text being edited, a character at a time as keys are
// pressed, and says how many characters the field refused: a refusal that
// leaves the text as it was (a field kept within a length); not one after
// which the field changed its text itself (a passcode field that takes the
// fourth digit, checks the code and empties itself; an abbreviation that
// expands).
DriverResult typeText(const std::string& text) {
    TextInput* t = editedText();
    if (!t) return DriverResult::failure("nothing is being edited: tap a text field first");
    const auto characters = TextInput::characters(text);
    size_t refused = 0;
    for (const auto& ch : characters) {
        const std::string before = t->text();
        if (!t->typeText(ch) && t->text() == before) ++refused;
    }
    if (refused == 0) return settled(DriverResult::success());
    return settled(DriverResult::success(
        notTakenNote(TextInput::characters(t->text()).size(), refused, characters.size(), false)));
}

// Pastes into the text being edited and says what did not fit: a field that
// keeps its text within a length leaves the rest out, silently on the
// device, but a person at a terminal cannot see a long text whole.
DriverResult pasteText(const std::string& text) {
    TextInput* t = editedText();
    if (!t) return DriverResult::failure("nothing is being edited: tap a text field first");
    const std::string before = t->text();
    const Range at = t->selectedRange();
    std::string expected = before, head = before, tail = before;
    TextInput::replaceUtf16(expected, at, text);
    TextInput::replaceUtf16(head, Range{at.location, TextInput::utf16Length(before) - at.location}, "");
    TextInput::replaceUtf16(tail, Range{0, at.location + at.length}, "");
    if (t->paste(text)) return settled(DriverResult::success());
    const std::string& got = t->text();
    // Cut: the whole text's end, or the entered text's (the text around it kept).
    bool cut = got.size() < expected.size() && got.size() >= head.size() && expected.compare(0, got.size(), got) == 0;
    if (!cut && got.size() >= head.size() + tail.size() && got.size() < expected.size() &&
        got.compare(0, head.size(), head) == 0 && got.compare(got.size() - tail.size(), tail.size(), tail) == 0) {
        const std::string middle = got.substr(head.size(), got.size() - head.size() - tail.size());
        cut = text.compare(0, middle.size(), middle) == 0;
    }
    const size_t wanted = TextInput::characters(expected).size();
    const size_t given = TextInput::characters(text).size();
    const size_t held = TextInput::characters(got).size();
    std::string note;
    if (cut && held < wanted && given > 0) note = notTakenNote(held, std::min(wanted - held, given), given, true);
    return settled(DriverResult::success(note));
}

}  // namespace

DriverResult Driver::type(const std::string& text) { return typeText(text); }

DriverResult Driver::paste(const std::string& text) { return pasteText(text); }

DriverResult Driver::pressReturn() {
    Responder* r = Responder::current();
    if (auto* f = dynamic_cast<TextField*>(r)) f->pressReturn();
    else if (auto* v = dynamic_cast<TextView*>(r)) v->pressReturn();
    else return DriverResult::failure("nothing is being edited: tap a text field first");
    return settled(DriverResult::success());
}

DriverResult Driver::backspace() {
    TextInput* t = editedText();
    if (!t) return DriverResult::failure("nothing is being edited: tap a text field first");
    t->deleteBackward();
    return settled(DriverResult::success());
}

DriverResult Driver::undo() {
    TextInput* t = editedText();
    if (!t) return DriverResult::failure("nothing is being edited: tap a text field first");
    if (!t->undoManager().undo()) return DriverResult::failure("nothing to undo");
    return settled(DriverResult::success());
}

DriverResult Driver::moveCaret(const std::string& position) {
    TextInput* t = editedText();
    if (!t) return DriverResult::failure("nothing is being edited: tap a text field first");
    const std::string where = lower(trim(position));
    const auto characters = TextInput::characters(t->text());
    long at = 0;   // in UTF-16 units
    if (where == "end") {
        at = TextInput::utf16Length(t->text());
    } else if (where != "start") {
        auto count = wholeNumber(where);
        if (!count || static_cast<size_t>(*count) > characters.size())
            return DriverResult::failure("caret takes start, end or a number of characters up to " +
                                         std::to_string(characters.size()));
        for (int i = 0; i < *count; ++i) at += TextInput::utf16Length(characters[static_cast<size_t>(i)]);
    }
    t->moveSelection(Range{at, 0});
    return settled(DriverResult::success());
}

DriverResult Driver::endEditing() {
    Responder* r = Responder::current();
    if (!r) return DriverResult::failure("nothing is being edited");
    r->resignFirstResponder();
    return settled(DriverResult::success());
}

DriverResult Driver::toggle(const std::string& target) {
    // A switch, or a control that stands for a check box.
    Control* s = controlIn(unquote(target), [](Control& c) { return dynamic_cast<Switch*>(&c) || c.checkMark(); });
    if (!s) return DriverResult::failure("no switch " + (target.empty() ? std::string("on screen") : "in \"" + target + "\""));
    if (!s->isEnabled()) return DriverResult::failure("the switch is disabled");
    auto* sw = dynamic_cast<Switch*>(s);
    if (sw && !sw->window()) {
        // A switch standing in a bar as a button is drawn by its bar, outside
        // the window's views: flipped as a touch on it would.
        sw->setOn(!sw->isOn());
        sw->sendActionsForControlEvents(ControlEventValueChanged);
    } else {
        tapView(*s);
    }
    return settled(DriverResult::success());
}

DriverResult Driver::slide(const std::string& value, const std::string& target) {
    Control* found = controlIn(unquote(target), [](Control& c) { return dynamic_cast<Slider*>(&c) != nullptr; });
    if (!found)
        return DriverResult::failure("no slider " + (target.empty() ? std::string("on screen") : "\"" + target + "\""));
    auto* slider = static_cast<Slider*>(found);
    if (!slider->isEnabled()) return DriverResult::failure("the slider is disabled");
    std::istringstream in(value);
    double v = 0;
    in >> v;
    auto shortNumber = [](double n) {
        std::ostringstream out;
        out << n;
        return out.str();
    };
    const std::string range = shortNumber(slider->minimumValue()) + " to " + shortNumber(slider->maximumValue());
    if (value.empty() || in.fail() || !in.eof() || !std::isfinite(v))
        return DriverResult::failure("slide takes a number from " + range + ", like slide " +
                                     shortNumber(slider->maximumValue()));
    if (v < slider->minimumValue() || v > slider->maximumValue())
        return DriverResult::failure("the slider goes from " + range);
    slider->slideTo(v);
    return settled(DriverResult::success());
}

namespace {

bool segmented(Control& c) { return dynamic_cast<SegmentedControl*>(&c) || !c.segmentViews().empty(); }

// The segmented control in a row or titled so; without a target the first on screen.
Control* segmentedControlIn(const std::string& target) { return controlIn(unquote(target), segmented); }

// The segment of a segmented control called so (its title, else its index
// from 0); -1 when it has none.
int segmentCalled(Control& found, const std::string& name) {
    std::vector<std::string> titles;
    if (auto* c = dynamic_cast<SegmentedControl*>(&found))
        for (int i = 0; i < c->numberOfSegments(); ++i) titles.push_back(c->titleForSegmentAtIndex(i));
    else
        for (View* segment : found.segmentViews()) titles.push_back(ScreenRenderer::spokenTitle(*segment));
    int index = -1;
    for (int i = 0; i < static_cast<int>(titles.size()); ++i)
        if (same(titles[static_cast<size_t>(i)], name)) index = i;
    if (index < 0 && allDigits(name)) index = wholeNumber(name).value_or(-1);
    return index < static_cast<int>(titles.size()) ? index : -1;
}

DriverResult chooseSegmentOf(Control& found, const std::string& s) {
    const int index = segmentCalled(found, s);
    if (index < 0) return DriverResult::failure("no segment \"" + s + "\"");
    auto* c = dynamic_cast<SegmentedControl*>(&found);
    if (!c) {
        // A segmented control of the application's own: a touch on the segment's view.
        View* segment = found.segmentViews()[static_cast<size_t>(index)];
        auto* segmentControl = dynamic_cast<Control*>(segment);
        if (!found.isEnabled() || (segmentControl && !segmentControl->isEnabled()))
            return DriverResult::failure("the segment is disabled");
        tapView(*segment);
        return settled(DriverResult::success());
    }
    if (!c->tapSegment(index)) return DriverResult::failure("the segment is disabled");
    return settled(DriverResult::success());
}

}  // namespace

DriverResult Driver::chooseSegment(const std::string& segment, const std::string& target) {
    Control* found = segmentedControlIn(target);
    if (!found) return DriverResult::failure("no segmented control on screen");
    return chooseSegmentOf(*found, unquote(segment));
}

namespace {

// The segmented controls with a segment titled so (not by index), where the
// look-ups search first (the shown pane's, else another's), in drawing order.
std::vector<Control*> controlsWithSegmentTitled(const std::string& title) {
    auto found = inPaneOrder([&]() -> std::optional<std::vector<Control*>> {
        std::vector<Control*> all;
        for (auto* c : visibleViewsOfKind<Control>()) {
            if (!segmented(*c)) continue;
            std::vector<std::string> titles;
            if (auto* sc = dynamic_cast<SegmentedControl*>(c))
                for (int i = 0; i < sc->numberOfSegments(); ++i) titles.push_back(sc->titleForSegmentAtIndex(i));
            else
                for (View* segment : c->segmentViews()) titles.push_back(ScreenRenderer::spokenTitle(*segment));
            if (std::any_of(titles.begin(), titles.end(), [&](const std::string& t) { return same(t, title); }))
                all.push_back(c);
        }
        return all.empty() ? std::nullopt : std::optional(all);
    });
    return found ? *found : std::vector<Control*>{};
}

// How `segment` names one control of several: the title of its row, else
// the row's address, else the control's spoken label, whichever leads the
// look-up to it; "" when none does.
std::string segmentedControlName(Control& c) {
    std::vector<std::string> names;
    for (View* a = c.superview(); a; a = a->superview())
        if (auto* cell = dynamic_cast<TableViewCell*>(a)) {
            names.push_back(cellTitle(*cell));
            if (TableView* t = cell->tableView())
                if (auto path = t->indexPathForCell(cell)) names.push_back(path->description());
            break;
        }
    names.push_back(c.accessibilityLabel());
    for (const auto& name : names)
        if (!trim(name).empty() && segmentedControlIn(name) == &c) return trim(name);
    return "";
}

// A segment's title that several controls on screen share is refused with
// the way to name each (as a tap's title is); none when one control has it.
std::optional<DriverResult> segmentOfSeveral(const std::string& segment) {
    const auto controls = controlsWithSegmentTitled(segment);
    if (controls.size() < 2) return std::nullopt;
    std::string choices;
    for (size_t i = 0; i < controls.size(); ++i) {
        const std::string name = segmentedControlName(*controls[i]);
        choices += std::string(i == 0 ? "" : i + 1 == controls.size() ? " or " : ", ") + "segment " + segment + " " +
                   (name.empty() ? "?" : name);
    }
    return DriverResult::failure("\"" + segment + "\" is a segment of " + std::to_string(controls.size()) +
                                 " controls on screen: " + choices);
}

// "segment S [ROW|TITLE]", a segment's title taken whole as a tap's is: the
// longest start of the words that names a segment of the control the rest
// names is the segment (all the words: a segment of the first control on
// screen that has one so called).
DriverResult segmentCommand(const std::string& words) {
    // The segment `name` of the control `rest` names (a pane's name first);
    // with `onlyIfNamed`, none unless that control has such a segment.
    using Answer = std::optional<DriverResult>;
    auto choose = [](const std::string& name, const std::string& rest, bool onlyIfNamed) -> Answer {
        auto refuse = [onlyIfNamed](const std::string& why) {
            return onlyIfNamed ? Answer() : Answer(DriverResult::failure(why));
        };
        std::string target = rest;
        std::optional<PaneScope> pane;
        if (auto q = paneQualifier(rest)) {
            pane.emplace(q->pane);
            if (!pane->problem().empty()) return refuse(pane->problem());
            target = q->rest;
        }
        const std::string segment = unquote(name);
        if (target.empty())
            if (auto refused = segmentOfSeveral(segment)) return refused;
        Control* c = target.empty()
                         ? controlIn("", [&](Control& s) { return segmented(s) && segmentCalled(s, segment) >= 0; })
                         : segmentedControlIn(target);
        if (!c && target.empty() && !onlyIfNamed) c = segmentedControlIn("");
        if (!c) return refuse("no segmented control on screen");
        if (onlyIfNamed && segmentCalled(*c, segment) < 0) return std::nullopt;
        return chooseSegmentOf(*c, segment);
    };
    auto splits = [&words](const std::function<Answer(const std::string&, const std::string&)>& f) -> Answer {
        for (size_t sp = words.size(); sp != std::string::npos && sp > 0; sp = words.rfind(' ', sp - 1))
            if (auto r = f(words.substr(0, sp), sp < words.size() ? trim(words.substr(sp + 1)) : "")) return r;
        return std::nullopt;
    };
    auto named = [&](const std::string& name, const std::string& rest) { return choose(name, rest, true); };
    if (auto chosen = splits(named)) return *chosen;
    // No segment so called: the refusal for the longest start of the words
    // whose rest names a pane or a segmented control, else for all of them.
    auto refused = splits([&](const std::string& name, const std::string& rest) -> Answer {
        if (rest.empty() || !(paneQualifier(rest) || segmentedControlIn(rest))) return std::nullopt;
        return choose(name, rest, false);
    });
    return refused ? *refused : *choose(words, "", false);
}

}  // namespace

DriverResult Driver::swipeDelete(IndexPath p) {
    auto f = findRow(p);
    if (!f) return DriverResult::failure("no row " + p.description() + " on screen");
    bool ok = f->table->isEditing() ? f->table->tapDeleteControl(p) : f->table->swipeToDelete(p);
    // A row whose cell has a delete button of its own (opened by a button
    // in the row, the table offering none): the swipe opens that one.
    if (!ok)
        if (TableViewCell* cell = showRow(*f)) ok = cell->openOwnDeleteButton();
    if (!ok) return DriverResult::failure("row " + p.description() + " cannot be deleted");
    return settled(DriverResult::success());
}

DriverResult Driver::confirmDelete() {
    for (auto* t : visibleTables())
        if (t->deleteConfirmationRow()) {
            t->confirmDelete();
            return settled(DriverResult::success());
        }
    for (auto* t : visibleTables())
        for (auto p : t->indexPathsForVisibleRows())
            if (TableViewCell* cell = t->cellForRowAtIndexPath(p))
                if (View* button = cell->openOwnDeleteButtonView()) {
                    tapView(*button);
                    return settled(DriverResult::success());
                }
    return DriverResult::failure("no delete button is showing: swipe a row first");
}

DriverResult Driver::moveRow(IndexPath from, IndexPath to) {
    auto f = findRow(from);
    if (!f) return DriverResult::failure("no row " + from.description() + " on screen");
    if (!f->table->isEditing()) {
        bool editButton = false;
        for (auto& item : visibleBarItems())
            editButton = editButton || same(item->displayTitle(), "Edit");
        for (auto* b : visibleViewsOfKind<Button>()) editButton = editButton || same(b->currentTitle(), "Edit");
        return DriverResult::failure(editButton ? "rows move only while editing: tap Edit first"
                                                : "rows move only while editing, and this screen has no Edit button "
                                                  "to start it");
    }
    if (!f->table->moveRowByUser(from, to)) return settled(DriverResult::failure("row " + from.description() + " cannot be moved"));
    return settled(DriverResult::success());
}

DriverResult Driver::answer(const std::string& raw) {
    auto sheet = ButtonSheet::frontmostSheet();
    if (!sheet) return DriverResult::failure("no alert is showing");
    if (sheet->numberOfButtons() == 0) return DriverResult::failure(sheetInTheWay(*sheet));
    std::string button = unquote(raw);
    if (sheet->pressButtonWithTitle(button)) return settled(DriverResult::success());
    for (int i = 0; i < sheet->numberOfButtons(); ++i)
        if (same(sheet->buttonTitleAtIndex(i), button)) {
            sheet->pressButtonAtIndex(i);
            return settled(DriverResult::success());
        }
    if (auto index = wholeNumber(button); index && sheet->pressButtonAtIndex(*index))
        return settled(DriverResult::success());
    return DriverResult::failure("the alert has no button \"" + button + "\"");
}

DriverResult Driver::hold(const std::string& rawTarget, double seconds) {
    if (!(seconds >= 0) || seconds > kLongestWait)
        return DriverResult::failure("hold takes a row or title and a number of seconds");
    std::string target = unquote(rawTarget);
    View* v = nullptr;
    IndexPath p;
    std::optional<Found> row = parseIndexPath(target, p) ? findRow(p) : findRowTitled(target);
    if (row) v = showRow(*row);
    if (!v)
        for (auto* view : visibleViews()) {
            auto* l = dynamic_cast<Label*>(view);
            auto* b = dynamic_cast<Button*>(view);
            // A button by what it is called: its title, else its spoken label (an arrow).
            if ((l && same(l->text(), target)) || (b && same(ScreenRenderer::spokenTitle(*b), target))) {
                v = l ? (l->superview() ? l->superview() : l) : view;
                break;
            }
        }
    if (!v || !v->window()) return DriverResult::failure("nothing called \"" + target + "\" to hold");
    Window* w = v->window();
    auto keep = v->sharedView();
    Point at = v->convertPointToWindow({v->bounds().midX(), v->bounds().midY()});
    w->touchBegan(at, touchTime());
    RunLoop::main().runFor(seconds);
    w->touchEnded(at, touchTime());
    return settled(DriverResult::success());
}

DriverResult Driver::wait(double seconds) {
    if (!(seconds >= 0) || seconds > kLongestWait) return DriverResult::failure("wait takes a number of seconds");
    RunLoop::main().runFor(seconds);
    // Work the time set going on worker threads (a recount, say) finishes and
    // its results reach the screen before it is shown: what a person looking
    // a moment later sees. Not a worker waiting for the network (an add the
    // service holds), nor one waiting only for such a worker (a full sync
    // waiting for that add's run): the wait takes its seconds whatever the
    // network does.
    // Bounded, so a worker that stays does not hold the walk.
    RunLoop::main().runUntil([] { return WorkerThread::busyCount() == 0; }, kWorkersSettleSeconds);
    return settled(DriverResult::success());
}

namespace {

Driver::FrameScroll& frameScroll() {
    static Driver::FrameScroll shared;
    return shared;
}

}  // namespace

void Driver::setFrameScroll(FrameScroll f) { frameScroll() = std::move(f); }

namespace {

// What a finger may move, in the order the look-ups search (the shown pane
// and what lies outside the panes, then each other pane from the right):
// every list or scrolling area that can move (a table laid in a taller
// scrolling area, as a task's fields are, moves with it); without one, the
// first list on screen.
std::vector<ScrollView*> scrollCandidates() {
    std::vector<ScrollView*> all;
    // Each pass adds what it finds and answers nothing, so that every pass runs.
    inPaneOrder([&all]() -> ScrollView* {
        for (auto* s : visibleViewsOfKind<ScrollView>())
            if (s->isScrollEnabled() && s->maximumContentOffset().y > -s->contentInset().top) all.push_back(s);
        return nullptr;
    });
    if (all.empty()) {
        auto tables = Driver::visibleTables();
        if (!tables.empty()) all.push_back(tables.front());
    }
    return all;
}

}  // namespace

DriverResult Driver::scroll(const std::string& direction) {
    std::string d = lower(trim(direction));
    if (d.empty()) d = "down";
    if (d != "down" && d != "up" && d != "top" && d != "bottom")
        return DriverResult::failure("scroll up, down, top or bottom");
    const FrameScroll& terminal = frameScroll();
    // A pane named ("scroll left:down") moves its own list alone.
    const bool paneNamed = lookupScope().only != nullptr;
    // A screen taller than the terminal: the stretch shown moves through
    // what is drawn before what is drawn moves.
    if (!paneNamed && (d == "down" || d == "up") && terminal.move && terminal.move(d))
        return settled(DriverResult::success());
    // What the terminal draws now, to know whether an area's move shows.
    const std::string drawn = terminal.move ? ScreenRenderer::renderKeyWindow() : std::string();
    // The first area whose move shows moves; one that moves nothing drawn (an
    // area drawn whole, as a task's details beside a list are) is put back
    // and the next is tried.
    const std::vector<ScrollView*> candidates = scrollCandidates();
    bool shows = false;
    for (ScrollView* t : candidates) {
        const double before = t->contentOffset().y;
        const double page = std::max(44.0, t->bounds().height() - 44);
        if (d == "down") t->dragBy(page);
        else if (d == "up") t->dragBy(-page);
        else if (d == "top") t->scrollToTop();
        else t->dragBy(t->maximumContentOffset().y - before);
        // At a terminal a move counts when what is drawn changed: a list
        // moved less than a row at its end, or an area drawn whole, shows
        // the same lines, and such a scroll moved nothing the person can see.
        const bool movedHere = t->contentOffset().y != before;
        shows = movedHere && (!terminal.move || ScreenRenderer::renderKeyWindow() != drawn);
        if (shows) break;
        if (movedHere) t->setContentOffset({t->contentOffset().x, before}, false);
    }
    bool moved = shows;
    if (terminal.move) {
        // What is drawn moved: the terminal shows it from where the move
        // leads on (its top going down, its bottom going up); top and bottom
        // take the stretch shown to that end too.
        if (d == "top" || d == "bottom") {
            moved = (!paneNamed && terminal.move(d)) || shows;
            if (paneNamed && shows) terminal.move(d);
        } else if (shows) {
            terminal.move(d == "down" ? "top" : "bottom");
        }
    }
    // A scroll that moved nothing is refused with the reason: at the end
    // (or the top) of what scrolls, or nothing scrolls. Refused, it leaves
    // every list and area where it was.
    if (!moved) {
        const bool cut = !paneNamed && terminal.cut && terminal.cut();
        const bool scrolls = std::any_of(candidates.begin(), candidates.end(), [](ScrollView* t) {
            return t->isScrollEnabled() && t->maximumContentOffset().y > -t->contentInset().top;
        });
        if (!cut && !scrolls) return DriverResult::failure("nothing to scroll");
        return DriverResult::failure(d == "down" || d == "bottom" ? "nothing more below: this is the end"
                                                                   : "nothing more above: this is the top");
    }
    return settled(DriverResult::success());
}

DriverResult Driver::rotate(const std::string& o) {
    std::string d = lower(trim(o));
    InterfaceOrientation to = d == "portrait" ? InterfaceOrientation::Portrait
                              : d == "landscape" ? InterfaceOrientation::LandscapeLeft
                              : d == "upside-down" ? InterfaceOrientation::PortraitUpsideDown
                                                   : InterfaceOrientation::Unknown;
    if (to == InterfaceOrientation::Unknown) return DriverResult::failure("rotate portrait, landscape or upside-down");
    Application::setDeviceOrientation(to);
    if (!Application::rotateTo(to)) return settled(DriverResult::failure("the screen stays as it is"));
    return settled(DriverResult::success());
}

DriverResult Driver::pick(int component, int row) {
    auto pickers = visibleViewsOfKind<PickerView>();
    if (pickers.empty()) return DriverResult::failure("no wheels on screen");
    if (!pickers.front()->spinTo(row, component)) return DriverResult::failure("no such row on that wheel");
    return settled(DriverResult::success());
}

namespace {

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM" or "HH:MM": the fields given (-1 for
// those left out), each written in digits alone: a sign or a space inside a
// field makes no date ("-1:00" names no hour). `why` tells what is wrong
// with a negative time ("" for any other text that is no date).
bool parseDateText(const std::string& text, int f[5], std::string& why) {
    for (int i = 0; i < 5; ++i) f[i] = -1;
    why.clear();
    const std::string t = trim(text);
    if (t.empty()) return false;
    // Digits alone, 1 to `most` of them.
    auto digits = [](const std::string& d, size_t most, int& out) {
        if (d.empty() || d.size() > most || !allDigits(d)) return false;
        out = std::stoi(d);
        return true;
    };
    const size_t space = t.find(' ');
    const std::string first = t.substr(0, space), second = space == std::string::npos ? "" : t.substr(space + 1);
    const bool dated = first.find('-') != std::string::npos && first.front() != '-';
    const std::string time = dated ? trim(second) : t;
    if (dated) {
        const size_t d1 = first.find('-'), d2 = first.find('-', d1 + 1);
        if (d2 == std::string::npos || !digits(first.substr(0, d1), 4, f[0]) ||
            !digits(first.substr(d1 + 1, d2 - d1 - 1), 2, f[1]) || !digits(first.substr(d2 + 1), 2, f[2]))
            return false;
        if (f[0] < 1 || f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31) return false;
        if (space != std::string::npos && time.empty()) return false;
    }
    if (!time.empty()) {
        const size_t negative = time.front() == '-' ? 1 : 0, colon = time.find(':');
        if (colon == std::string::npos || !digits(time.substr(negative, colon - negative), 2, f[3]) ||
            !digits(time.substr(colon + 1), 2, f[4]))
            return false;
        if (negative) {
            why = "a time is never negative: hours and minutes from 0:00";
            return false;
        }
        if (f[3] > 23 || f[4] > 59) return false;
    }
    return true;
}

// A wheel of minutes in steps (5: 0, 5, 10 ...) cannot show a minute
// between them: such a time is refused with the nearest the wheel takes,
// written as it was typed, and nothing is turned.
std::optional<DriverResult> minuteOffTheWheel(const DatePicker& picker, const int f[5]) {
    const int step = picker.minuteInterval();
    if (step <= 1 || f[3] < 0 || f[4] % step == 0 || picker.datePickerMode() == DatePickerMode::Date)
        return std::nullopt;
    const bool timer = picker.datePickerMode() == DatePickerMode::CountDownTimer;
    auto written = [&](int minutes) {
        char text[32];
        if (f[0] >= 0)
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", f[0], f[1], f[2], minutes / 60, minutes % 60);
        else
            std::snprintf(text, sizeof text, timer ? "%d:%02d" : "%02d:%02d", minutes / 60, minutes % 60);
        return std::string(text);
    };
    const int typed = f[3] * 60 + f[4], below = typed - f[4] % step, above = below + step;
    // The step after the day's last is the next day's first: only those of the day typed are offered.
    std::string nearest = written(below);
    if (above < 24 * 60) nearest += " or " + written(above);
    return DriverResult::failure(std::string(timer ? "the timer" : "the wheel") + " takes minutes in steps of " +
                                 std::to_string(step) + ": " + nearest);
}

}  // namespace

DriverResult Driver::pickDate(const std::string& text) {
    auto pickers = visibleViewsOfKind<DatePicker>();
    if (pickers.empty()) return DriverResult::failure("no date picker on screen");
    DatePicker& picker = *pickers.front();
    const char* usage = "pick takes a date like 2026-01-31, 2026-01-31 09:30 or 09:30";
    int f[5];
    std::string why;
    if (!parseDateText(text, f, why)) return DriverResult::failure(why.empty() ? usage : why);
    if (!picker.isEnabled()) return DriverResult::failure("the date picker is disabled");
    // Wheels take only what they show: a time of day has no day to turn, a
    // day no hours and minutes.
    const DatePickerMode mode = picker.datePickerMode();
    if (mode == DatePickerMode::Time && f[0] >= 0)
        return DriverResult::failure("the wheel takes a time of day, like 09:30: it has no date to turn");
    if (mode == DatePickerMode::Date && f[3] >= 0)
        return DriverResult::failure("the wheel takes a day, like 2026-01-31: it has no time to turn");
    if (auto refused = minuteOffTheWheel(picker, f)) return *refused;
    if (mode == DatePickerMode::CountDownTimer) {
        if (f[0] >= 0) return DriverResult::failure("the timer takes hours and minutes, like 1:30");
        picker.spinTo(f[3] * 3600.0 + f[4] * 60.0);
        return settled(DriverResult::success());
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZone> zone(picker.timeZoneIdentifier().empty()
                                            ? icu::TimeZone::createDefault()
                                            : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(picker.timeZoneIdentifier())));
    std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(zone.release(), icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return DriverResult::failure(usage);
    cal->setLenient(false);
    cal->setTime(picker.date() * 1000.0, status);
    if (f[0] >= 0) cal->set(f[0], f[1] - 1, f[2]);
    if (f[3] >= 0) {
        cal->set(UCAL_HOUR_OF_DAY, f[3]);
        cal->set(UCAL_MINUTE, f[4]);
        cal->set(UCAL_SECOND, 0);
        cal->set(UCAL_MILLISECOND, 0);
    }
    UDate when = cal->getTime(status);
    if (U_FAILURE(status)) return DriverResult::failure("there is no such day");
    // Beyond the wheels' first or last date they would spring back: refused
    // with what they go through. Wheels of days compare days.
    auto dayOf = [&](double seconds) {
        UErrorCode s = U_ZERO_ERROR;
        cal->setTime(seconds * 1000.0, s);
        return std::tuple{cal->get(UCAL_EXTENDED_YEAR, s), cal->get(UCAL_MONTH, s), cal->get(UCAL_DATE, s)};
    };
    const double seconds = when / 1000.0;
    const auto min = picker.minimumDate(), max = picker.maximumDate();
    const bool before = min && (mode == DatePickerMode::Date ? dayOf(seconds) < dayOf(*min) : seconds < *min);
    const bool after = max && (mode == DatePickerMode::Date ? dayOf(seconds) > dayOf(*max) : seconds > *max);
    if (before || after) {
        const std::string from = min ? picker.textOf(*min) : "", to = max ? picker.textOf(*max) : "";
        return DriverResult::failure(min && max ? "the wheels go from " + from + " to " + to
                                     : min      ? "the wheels go no earlier than " + from
                                                : "the wheels go no later than " + to);
    }
    picker.spinTo(seconds);
    return settled(DriverResult::success());
}

DriverResult Driver::followLink(const std::string& url) {
    auto webs = visibleViewsOfKind<WebView>();
    if (webs.empty()) return DriverResult::failure("no web page on screen");
    const std::string address = unquote(url);
    if (address.empty()) {
        // A tap outside the links: the page's click handler decides.
        for (auto* web : webs)
            if (!web->clickAddress().empty()) {
                web->tapPage();
                return settled(DriverResult::success());
            }
        return DriverResult::failure("the web page does nothing when tapped outside its links");
    }
    webs.front()->followLink(address);
    return settled(DriverResult::success());
}

DriverResult Driver::tapOutsidePopover() {
    auto pops = PopoverController::visiblePopovers();
    if (pops.empty()) return DriverResult::failure("no popover is showing");
    if (!pops.back()->tapOutside()) return settled(DriverResult::failure("the popover stays"));
    return settled(DriverResult::success());
}

namespace {

struct AddedCommand {
    std::string name, usage;
    Driver::CommandHandler handler;
    bool freeText = false;
};

std::vector<AddedCommand>& addedCommands() {
    static auto* commands = new std::vector<AddedCommand>();   // never destroyed
    return *commands;
}

}  // namespace

void Driver::addCommand(const std::string& name, const std::string& usage, CommandHandler handler, bool freeText) {
    std::string key = lower(name);
    auto& commands = addedCommands();
    for (auto& c : commands)
        if (c.name == key) {
            c = {key, usage, std::move(handler), freeText};
            return;
        }
    commands.push_back({key, usage, std::move(handler), freeText});
}

void Driver::removeAddedCommands() { addedCommands().clear(); }

bool Driver::isAddedCommand(const std::string& name) {
    std::string key = lower(name);
    return std::any_of(addedCommands().begin(), addedCommands().end(), [&](auto& c) { return c.name == key; });
}

// ---- the map --------------------------------------------------------------------

namespace {

MapView* mapOnScreen() {
    auto maps = visibleViewsOfKind<MapView>();
    return maps.empty() ? nullptr : maps.front();
}

constexpr const char* kNoMap = "there is no map on screen";

// A pin by "#N" or by its title (exactly, else without regard to case).
MapAnnotationRef pinNamed(MapView& map, const std::string& rawName) {
    std::string name = unquote(rawName);
    auto pins = map.annotations();
    if (name.size() > 1 && name[0] == '#') {
        auto n = wholeNumber(name.substr(1));
        if (n && *n >= 1 && static_cast<size_t>(*n) <= pins.size()) return pins[static_cast<size_t>(*n - 1)];
    }
    if (auto exact = map.annotationTitled(name)) return exact;
    for (auto& a : pins)
        if (same(a->title(), name)) return a;
    return nullptr;
}

// The map on screen and its pin named so; `why` says what is missing.
struct PinOnMap {
    MapView* map = nullptr;
    MapAnnotationRef pin;
    std::string why;
};

PinOnMap findPin(const std::string& name) {
    PinOnMap found;
    found.map = mapOnScreen();
    if (!found.map) {
        found.why = kNoMap;
        return found;
    }
    found.pin = pinNamed(*found.map, name);
    if (!found.pin) found.why = "no pin \"" + unquote(name) + "\" on the map";
    return found;
}

// "LAT LON" at the end of a text: the coordinate, and the text before it as
// written (a pin's name keeps its spaces).
bool trailingCoordinate(const std::string& text, Coordinate2D& out, std::string& before) {
    std::string t = trim(text);
    auto lastWord = [&t](std::string& word) {
        const size_t space = t.find_last_of(" \t");
        word = space == std::string::npos ? t : t.substr(space + 1);
        t = space == std::string::npos ? "" : trim(t.substr(0, space));
        return !word.empty();
    };
    auto number = [](const std::string& s, double& v) {
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        return ec == std::errc() && end == s.data() + s.size();
    };
    std::string latitude, longitude;
    if (!lastWord(longitude) || !lastWord(latitude) || !number(latitude, out.latitude) ||
        !number(longitude, out.longitude))
        return false;
    before = t;
    return true;
}

DriverResult mapCommand(const std::string& arg) {
    const char* usage =
        "map takes: centre LAT LON | pin PIN | drag PIN LAT LON | cancel-drag PIN | callout PIN";
    auto sp = arg.find(' ');
    std::string what = lower(arg.substr(0, sp));
    std::string rest = sp == std::string::npos ? "" : trim(arg.substr(sp + 1));
    Coordinate2D c;
    std::string before;
    if (what == "centre" || what == "center") {
        if (!trailingCoordinate(rest, c, before) || !before.empty())
            return DriverResult::failure("map centre takes a latitude and a longitude, like map centre 40.1 -98.2");
        return Driver::moveMapCentre(c.latitude, c.longitude);
    }
    if (what == "pin" && !rest.empty()) return Driver::tapPin(rest);
    if (what == "drag") {
        if (!trailingCoordinate(rest, c, before) || before.empty())
            return DriverResult::failure("map drag takes a pin and a latitude and longitude, like map drag Home 40.1 -98.2");
        return Driver::dragPin(before, c.latitude, c.longitude);
    }
    if (what == "cancel-drag" && !rest.empty()) return Driver::dragPin(rest, 0, 0, true);
    if (what == "callout" && !rest.empty()) return Driver::tapCalloutButton(rest);
    return DriverResult::failure(usage);
}

}  // namespace

DriverResult Driver::moveMapCentre(double latitude, double longitude) {
    MapView* map = mapOnScreen();
    if (!map) return DriverResult::failure(kNoMap);
    if (!map->setCenterCoordinate({latitude, longitude}, false))
        return DriverResult::failure("the map cannot show " + std::to_string(latitude) + ", " + std::to_string(longitude));
    return settled(DriverResult::success());
}

DriverResult Driver::tapPin(const std::string& pin) {
    auto [map, a, why] = findPin(pin);
    if (!a) return DriverResult::failure(why);
    if (!map->tapAnnotation(a.get())) return DriverResult::failure("the pin \"" + a->title() + "\" is disabled");
    return settled(DriverResult::success());
}

DriverResult Driver::dragPin(const std::string& pin, double latitude, double longitude, bool cancel) {
    auto [map, a, why] = findPin(pin);
    if (!a) return DriverResult::failure(why);
    if (!cancel && !coordinateIsValid({latitude, longitude}))
        return DriverResult::failure("latitude runs from -90 to 90 and longitude from -180 to 180");
    if (!map->dragAnnotation(a.get(), {latitude, longitude}, cancel))
        return DriverResult::failure("the pin \"" + a->title() + "\" cannot be dragged");
    return settled(DriverResult::success());
}

DriverResult Driver::tapCalloutButton(const std::string& pin) {
    auto [map, a, why] = findPin(pin);
    if (!a) return DriverResult::failure(why);
    MapAnnotationView* v = map->viewForAnnotation(a.get());
    if (!v || !v->isCalloutShown())
        return DriverResult::failure("the callout of \"" + a->title() + "\" is not open (map pin " + unquote(pin) +
                                     " opens it)");
    if (!map->tapCalloutAccessory(a.get(), true) && !map->tapCalloutAccessory(a.get(), false))
        return DriverResult::failure("the callout of \"" + a->title() + "\" has no button");
    return settled(DriverResult::success());
}

std::string Driver::helpText(const std::string& topic) {
    // The commands used most, on one terminal page (24 lines with the prompt).
    static const char* const shortList =
        "Commands:\n"
        "  tap ROW | tap TITLE     tap a row (1.2), or a button, bar button, tab, section\n"
        "                          header or field by its title or spoken label\n"
        "  tap ROW NAME            tap a control in a row (its title or spoken label)\n"
        "  back                    the back button (a sheet without one: its Cancel)\n"
        "  tab N | tab TITLE       switch tabs (counted from 1)\n"
        "  type TEXT | paste TEXT  type or paste into the field being edited\n"
        "  return | backspace      the keys; done stops editing\n"
        "  toggle [ROW|TITLE]      flip a switch or check box\n"
        "  segment S [ROW|TITLE]   choose a segment (its title, or its index from 0)\n"
        "  swipe ROW | confirm     swipe a row to delete it, then press Delete\n"
        "  move ROW ROW            move a row while editing\n"
        "  answer BUTTON           press a button of the alert or action sheet\n"
        "  pick WHEEL ROW          turn a wheel; pick DATE turns the date picker\n"
        "  scroll down|up|top|bottom  page through the list or screen\n"
        "  screen | help [all]     the screen again | this list (all: every command)\n"
        "  quit | exit             leave (# starts a comment; see help all)\n";
    if (lower(trim(topic)) != "all") return shortList;
    std::string added;
    for (const auto& c : addedCommands()) added += "  " + c.usage + "\n";
    return "Commands:\n"
           "  tap ROW | tap TITLE     tap a row by address (1.2) or by title; a bar button,\n"
           "                          button, tab, section header or field by its title,\n"
           "                          a control by its spoken label\n"
           "  tap ROW NAME            tap a control in a row (title, spoken label or image)\n"
           "  tap HEADER NAME         tap a control in a section header (Folder Show All)\n"
           "  tap 2nd TITLE           the 2nd of the buttons titled alike, counted as drawn\n"
           "  tap left.0.1            with panes side by side (a tablet's list and details:\n"
           "  tap right:TITLE         left, right) a row or title of that pane; also for\n"
           "                          swipe, move, hold, toggle, segment and slide. Without\n"
           "                          it the shown pane (the rightmost showing a screen)\n"
           "                          is searched first, then the others\n"
           "  back                    the back button of the navigation bar; on a screen\n"
           "                          shown over the others without one, its Cancel\n"
           "  tab N | tab TITLE       switch tabs (counted from 1)\n"
           "  type TEXT               type into the field being edited, a character at a time\n"
           "  paste TEXT              paste TEXT into the field being edited (type, paste,\n"
           "                          push, geocode and the map commands that name a pin\n"
           "                          take the rest of the line as written: spaces after\n"
           "                          the first and # are text)\n"
           "  return                  the return key\n"
           "  backspace               delete the character before the caret\n"
           "  caret N|start|end       put the caret after N characters, or at either end\n"
           "  undo                    undo the last undoable change of the text\n"
           "  done                    stop editing (the keyboard goes away)\n"
           "  toggle [ROW|TITLE]      flip the switch or check box in a row, or titled so\n"
           "                          (without either: the first on screen)\n"
           "  segment S [ROW|TITLE]   choose segment S (its whole title, or its index from 0)\n"
           "  slide N [TITLE]         move a slider (by its spoken label, or the only one) to N\n"
           "  swipe ROW               swipe a row to show its delete button\n"
           "  confirm                 press the delete button\n"
           "  move ROW ROW            move a row while editing\n"
           "  answer BUTTON           press a button of the alert or action sheet\n"
           "                          (by title or index from 0)\n"
           "  hold ROW|TITLE SECONDS  touch and hold\n"
           "  wait SECONDS            let time pass: with the system's clock it really waits\n"
           "                          that long; with a pinned clock (--clock) time jumps\n"
           "  scroll down|up|top|bottom  page the list or scrolling area; on a screen\n"
           "                          taller than the terminal, first the lines it shows;\n"
           "                          with panes, the first whose move shows something\n"
           "  scroll left:down        with panes side by side, that pane's list alone\n"
           "  rotate portrait|landscape|upside-down\n"
           "  pick WHEEL ROW          turn a wheel (counted from 0)\n"
           "  pick DATE               turn the date picker: 2026-01-31, 2026-01-31 09:30,\n"
           "                          09:30 (hours and minutes for a timer), as its\n"
           "                          wheels show it and within their first and last date\n"
           "  link URL                follow a link in the web page\n"
           "  link                    tap the web page outside its links\n"
           "  outside                 tap outside the popover\n"
           "  map centre LAT LON      move the map so that it is centred there\n"
           "  map pin PIN             tap a pin (PIN: its title, or #N counted from 1)\n"
           "  map drag PIN LAT LON    drag a pin to a latitude and longitude\n"
           "  map cancel-drag PIN     start dragging a pin and cancel the drag\n"
           "  map callout PIN         tap the button in a pin's open callout\n"
           "  screen                  show the screen again\n"
           + added +
           "  help [all]              the commands used most [every command]\n"
           "  quit | exit             leave\n"
           "While an alert or action sheet is up, only answer (or tap BUTTON), wait,\n"
           "screen, help, quit and the commands from outside act. A # starts a comment\n"
           "at the start of a line, or after a space behind a command that takes no text\n"
           "(or a tap whose whole title names nothing on screen).\n";
}

namespace {

// A command line cut into its command word (lower case) and the rest as
// written: after the word and one separating space or tab, the line's end
// (a line feed, a carriage return) left off.
struct CommandLine {
    std::string command, rest;
};

CommandLine splitCommand(const std::string& line) {
    CommandLine out;
    size_t start = line.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return out;
    size_t end = line.find_last_not_of("\r\n");
    std::string text = line.substr(start, end + 1 - start);
    auto space = text.find_first_of(" \t");
    out.command = lower(text.substr(0, space));
    if (space != std::string::npos) out.rest = text.substr(space + 1);
    return out;
}

// The text after a second command word ("pin" of "map pin #1"), as written;
// none when the rest does not start with that word.
std::optional<std::string> afterWord(const std::string& rest, const std::string& word) {
    size_t start = rest.find_first_not_of(" \t");
    if (start == std::string::npos) return std::nullopt;
    size_t end = rest.find_first_of(" \t", start);
    if (lower(rest.substr(start, end == std::string::npos ? std::string::npos : end - start)) != word)
        return std::nullopt;
    return end == std::string::npos ? "" : rest.substr(end + 1);
}

// The map's commands that name a pin: the rest of their line is the pin's
// name as written ("#2" one of them), and for drag a coordinate after it.
constexpr const char* kPinCommands[] = {"pin", "drag", "cancel-drag", "callout"};

}  // namespace

bool Driver::takesWholeLine(const std::string& line) {
    if (takesFreeText(line)) return true;
    CommandLine c = splitCommand(line);
    if (c.command != "tap") return false;
    std::string target = trim(c.rest);
    std::optional<PaneScope> pane;
    if (auto q = paneQualifier(target)) {
        pane.emplace(q->pane);
        if (!pane->problem().empty()) return false;
        target = q->rest;
    }
    return !target.empty() && tapTarget(target, false).has_value();
}

bool Driver::takesFreeText(const std::string& line) {
    CommandLine c = splitCommand(line);
    if (c.command == "type" || c.command == "paste") return true;
    if (c.command == "map")
        return std::any_of(std::begin(kPinCommands), std::end(kPinCommands),
                           [&](const char* word) { return afterWord(c.rest, word).has_value(); });
    for (const auto& added : addedCommands())
        if (added.name == c.command) return added.freeText;
    return false;
}

DriverResult Driver::run(const std::string& line) {
    std::string text = trim(line);
    if (text.empty() || text[0] == '#') return DriverResult::success();
    // What a free-text command takes: the rest of the line as written.
    const std::string rest = splitCommand(line).rest;
    auto space = text.find_first_of(" \t");
    std::string cmd = lower(text.substr(0, space));
    std::string arg = space == std::string::npos ? "" : trim(text.substr(space + 1));
    auto number = [](const std::string& s, double& out) {
        std::istringstream in(s);
        in >> out;
        return !in.fail() && in.eof();
    };
    IndexPath p, q;
    std::optional<std::string> paneNamed;
    if (cmd == "help") return DriverResult::success(helpText(arg));
    if (cmd == "screen") return settled(DriverResult::success());
    // An alert or action sheet holds the screen: nothing behind it can be
    // touched until it is answered. Time and the world outside go on.
    if (auto sheet = ButtonSheet::frontmostSheet(); sheet && cmd != "answer" && cmd != "tap" && cmd != "wait" &&
                                                  !isAddedCommand(cmd))
        return DriverResult::failure(sheetInTheWay(*sheet));
    // A target may name the pane it is in ("left.0.1", "right:Add Note"): the
    // look-ups then search only there.
    std::optional<PaneScope> pane;
    auto inPane = [&](std::string& target) -> std::optional<DriverResult> {
        auto q = paneQualifier(target);
        if (!q) return std::nullopt;
        if (pane) {
            if (!paneNamed || *paneNamed != q->pane)
                return DriverResult::failure("a row moves within its own list: name one pane for both rows");
        } else {
            pane.emplace(q->pane);
            paneNamed = q->pane;
            if (!pane->problem().empty()) return DriverResult::failure(pane->problem());
        }
        target = q->rest;
        return std::nullopt;
    };
    if (cmd == "tap" || cmd == "swipe" || cmd == "hold" || cmd == "toggle")
        if (auto refused = inPane(arg)) return *refused;
    if (cmd == "slide")
        if (auto sp = arg.find(' '); sp != std::string::npos) {
            std::string target = arg.substr(sp + 1);
            if (auto refused = inPane(target)) return *refused;
            arg = arg.substr(0, sp + 1) + target;
        }
    if (cmd == "tap") {
        if (arg.empty()) return DriverResult::failure("tap what? (a row address like 0.1, or a title)");
        return *tapTarget(arg, true);
    }
    if (cmd == "back") return back();
    if (cmd == "tab") return selectTab(arg);
    if (cmd == "type") return type(rest);
    if (cmd == "paste") return paste(rest);
    if (cmd == "return") return pressReturn();
    if (cmd == "backspace") return backspace();
    if (cmd == "undo") return undo();
    if (cmd == "caret") return moveCaret(arg);
    if (cmd == "done") return endEditing();
    if (cmd == "toggle") return toggle(arg);
    if (cmd == "segment") return segmentCommand(arg);
    if (cmd == "swipe") {
        if (addressShaped(arg) && !parseIndexPath(arg, p)) return DriverResult::failure(noRow(arg));
        if (!parseIndexPath(arg, p)) return DriverResult::failure("swipe takes a row address like 0.1");
        return swipeDelete(p);
    }
    if (cmd == "confirm") return confirmDelete();
    if (cmd == "move") {
        auto sp = arg.find(' ');
        std::string from = arg.substr(0, sp), to = sp == std::string::npos ? "" : trim(arg.substr(sp + 1));
        for (std::string* a : {&from, &to})
            if (auto refused = inPane(*a)) return *refused;
        if (sp == std::string::npos || !addressShaped(from) || !addressShaped(to))
            return DriverResult::failure("move takes two row addresses, like move 0.1 0.3");
        for (const auto& a : {from, to})
            if (!parseIndexPath(a, q)) return DriverResult::failure(noRow(a));
        parseIndexPath(from, p);
        parseIndexPath(to, q);
        return moveRow(p, q);
    }
    if (cmd == "answer") return answer(arg);
    if (cmd == "hold") {
        auto sp = arg.find_last_of(' ');
        double s = 0;
        if (sp == std::string::npos || !number(arg.substr(sp + 1), s) || !(s >= 0) || s > kLongestWait)
            return DriverResult::failure("hold takes a row or title and a number of seconds");
        return hold(arg.substr(0, sp), s);
    }
    if (cmd == "wait") {
        double s = 0;
        if (!number(arg, s)) return DriverResult::failure("wait takes a number of seconds");
        return wait(s);
    }
    if (cmd == "scroll") {
        // "scroll left:down": the list of that pane.
        if (auto refused = inPane(arg)) return *refused;
        return scroll(arg);
    }
    if (cmd == "rotate") return rotate(arg);
    if (cmd == "pick") {
        double c = 0, r = 0;
        auto sp = arg.find(' ');
        auto count = [](double v) { return v >= 0 && v <= INT_MAX && v == std::floor(v); };
        if (!arg.empty() && (arg.find('-') != std::string::npos || arg.find(':') != std::string::npos) &&
            !visibleViewsOfKind<DatePicker>().empty())
            return pickDate(arg);
        if (sp == std::string::npos || !number(arg.substr(0, sp), c) || !number(arg.substr(sp + 1), r) || !count(c) ||
            !count(r))
            return DriverResult::failure("pick takes a wheel and a row, like pick 0 3");
        return pick(static_cast<int>(c), static_cast<int>(r));
    }
    if (cmd == "slide") {
        auto sp = arg.find(' ');
        return slide(arg.substr(0, sp), sp == std::string::npos ? "" : arg.substr(sp + 1));
    }
    if (cmd == "link") return followLink(arg);
    if (cmd == "outside") return tapOutsidePopover();
    if (cmd == "map") {
        if (auto pin = afterWord(rest, "pin"); pin && !trim(*pin).empty()) return tapPin(*pin);
        return mapCommand(arg);
    }
    for (const auto& c : addedCommands())
        if (c.name == cmd) return settled(c.handler(c.freeText ? rest : arg));
    return DriverResult::failure("unknown command \"" + cmd + "\" (type help)");
}

}  // namespace platform
