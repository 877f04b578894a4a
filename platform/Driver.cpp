#include "platform/Driver.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <sstream>

#include "platform/AlertView.hpp"
#include "platform/Clock.hpp"
#include "platform/Control.hpp"
#include "platform/NavigationController.hpp"
#include "platform/PickerView.hpp"
#include "platform/PopoverController.hpp"
#include "platform/RunLoop.hpp"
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

bool same(const std::string& a, const std::string& b) { return lower(trim(a)) == lower(trim(b)); }

void settle() { RunLoop::main().runUntilIdle(); }

DriverResult settled(DriverResult r) {
    settle();
    return r;
}

double touchTime() { return Clock::shared().monotonic(); }

void tapView(View& v) {
    Window* w = v.window();
    if (!w) return;
    Point p = v.convertPointToWindow({v.bounds().midX(), v.bounds().midY()});
    // Recognizers on the view or an ancestor see the tap first.
    for (View* a = &v; a; a = a->superview())
        for (auto& g : a->gestureRecognizers())
            if (g->isEnabled()) {
                g->recognize(p);
                if (g->cancelsTouchesInView()) return;
            }
    double t = touchTime();
    w->touchBegan(p, t);
    w->touchEnded(p, t);
}

void collect(View& v, std::vector<View*>& out) {
    if (v.isHidden() || v.alpha() <= 0.01) return;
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

std::string cellTitle(TableViewCell& cell) {
    if (!cell.textLabel().text().empty()) return cell.textLabel().text();
    std::vector<View*> views;
    collect(cell.contentView(), views);
    for (auto* v : views)
        if (auto* l = dynamic_cast<Label*>(v); l && !l->text().empty()) return l->text();
    return "";
}

struct Found {
    TableView* table = nullptr;
    IndexPath path;
};

std::optional<Found> findRow(IndexPath p) {
    for (auto* t : Driver::visibleTables())
        if (t->isValidIndexPath(p)) return Found{t, p};
    return std::nullopt;
}

std::optional<Found> findRowTitled(const std::string& title) {
    for (auto* t : Driver::visibleTables())
        for (auto p : t->indexPathsForVisibleRows())
            if (auto* cell = t->cellForRowAtIndexPath(p); cell && same(cellTitle(*cell), title)) return Found{t, p};
    return std::nullopt;
}

TableViewCell* showRow(const Found& f) {
    if (!f.table->cellForRowAtIndexPath(f.path))
        f.table->scrollToRowAtIndexPath(f.path, TableViewScrollPosition::Middle, false);
    if (Window* w = f.table->window()) w->updateDisplay();
    return f.table->cellForRowAtIndexPath(f.path);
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
    return out;
}

template <class T>
std::vector<T*> visibleOfKind() {
    std::vector<T*> out;
    for (auto* v : Driver::visibleViews())
        if (auto* t = dynamic_cast<T*>(v)) out.push_back(t);
    return out;
}

// A control of kind T inside a row (by address) or titled row; else the first on screen.
template <class T>
T* controlIn(const std::string& target) {
    std::optional<Found> row;
    IndexPath p;
    if (!target.empty()) row = Driver::parseIndexPath(target, p) ? findRow(p) : findRowTitled(target);
    if (!target.empty() && !row) return nullptr;
    if (row) {
        TableViewCell* cell = showRow(*row);
        if (!cell) return nullptr;
        std::vector<View*> views;
        collect(*cell, views);
        for (auto* v : views)
            if (auto* t = dynamic_cast<T*>(v)) return t;
        return nullptr;
    }
    auto all = visibleOfKind<T>();
    return all.empty() ? nullptr : all.front();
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
    for (auto it = PopoverController::visiblePopovers().rbegin(); it != PopoverController::visiblePopovers().rend(); ++it)
        visibleTree((*it)->contentViewController().get(), out);
    visibleTree(frontController(), out);
    return out;
}

std::vector<View*> Driver::visibleViews() {
    std::vector<View*> out;
    auto pops = PopoverController::visiblePopovers();
    for (auto it = pops.rbegin(); it != pops.rend(); ++it)
        if ((*it)->containerView()) collect(*(*it)->containerView(), out);
    if (ViewController* front = frontController()) collect(*front->view(), out);
    else if (Window* w = Window::keyWindow()) collect(*w, out);
    return out;
}

std::vector<TableView*> Driver::visibleTables() { return visibleOfKind<TableView>(); }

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
    if (dot == std::string::npos || dot == 0 || dot + 1 >= t.size()) return false;
    for (size_t i = 0; i < t.size(); ++i)
        if (i != dot && !std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    out = IndexPath{std::stoi(t.substr(0, dot)), std::stoi(t.substr(dot + 1))};
    return true;
}

// ---- commands -----------------------------------------------------------------

namespace {

DriverResult tapFound(const Found& f) {
    TableViewCell* cell = showRow(f);
    if (!cell) return DriverResult::failure("row " + f.path.description() + " cannot be shown");
    tapView(*cell);
    return settled(DriverResult::success());
}

}  // namespace

DriverResult Driver::tapRow(IndexPath p) {
    if (ButtonSheet::frontmostSheet()) return DriverResult::failure("an alert is in the way: answer it first");
    auto f = findRow(p);
    if (!f) return DriverResult::failure("no row " + p.description() + " on screen");
    return tapFound(*f);
}

DriverResult Driver::tapInRow(IndexPath p, const std::string& rawName) {
    if (ButtonSheet::frontmostSheet()) return DriverResult::failure("an alert is in the way: answer it first");
    auto f = findRow(p);
    if (!f) return DriverResult::failure("no row " + p.description() + " on screen");
    TableViewCell* cell = showRow(*f);
    if (!cell) return DriverResult::failure("row " + p.description() + " cannot be shown");
    std::string name = unquote(rawName);
    std::vector<View*> views;
    collect(*cell, views);
    for (auto* v : views) {
        auto* c = dynamic_cast<Control*>(v);
        if (!c) continue;
        auto* b = dynamic_cast<Button*>(c);
        bool named = same(c->accessibilityLabel(), name) || (b && same(b->currentTitle(), name)) ||
                     (b && b->currentImage() && same(b->currentImage()->name(), name));
        if (!named) continue;
        if (!c->isEnabled()) return DriverResult::failure("\"" + name + "\" is disabled");
        tapView(*c);
        return settled(DriverResult::success());
    }
    return DriverResult::failure("row " + p.description() + " has no \"" + name + "\"");
}

DriverResult Driver::tapTitled(const std::string& rawTitle) {
    std::string title = unquote(rawTitle);
    if (ButtonSheet::frontmostSheet()) return answer(title);
    if (auto f = findRowTitled(title)) return tapFound(*f);
    for (auto& item : visibleBarItems())
        if (same(item->displayTitle(), title)) {
            if (!item->press()) return DriverResult::failure("\"" + title + "\" is disabled");
            return settled(DriverResult::success());
        }
    for (auto* b : visibleOfKind<Button>())
        if (same(b->currentTitle(), title)) {
            if (!b->isEnabled()) return DriverResult::failure("\"" + title + "\" is disabled");
            tapView(*b);
            return settled(DriverResult::success());
        }
    for (auto* f : visibleOfKind<TextField>())
        if (same(f->placeholder(), title) || same(f->text(), title)) {
            tapView(*f);
            return settled(DriverResult::success());
        }
    for (auto* c : visibleControllers())
        if (auto* tabs = dynamic_cast<TabBarController*>(c))
            for (size_t i = 0; i < tabs->viewControllers().size(); ++i)
                if (same(tabs->viewControllers()[i]->tabBarItem().title(), title)) return selectTab(std::to_string(i + 1));
    for (auto* bar : visibleOfKind<SearchBar>())
        if (same(bar->placeholder(), title) || same("search", title)) {
            bar->becomeFirstResponder();
            return settled(DriverResult::success());
        }
    return DriverResult::failure("nothing titled \"" + title + "\" on screen");
}

DriverResult Driver::back() {
    for (auto* nav : visibleNavigationControllers())
        if (nav->navigationBar().pressBackButton()) return settled(DriverResult::success());
    return DriverResult::failure("there is no back button");
}

DriverResult Driver::selectTab(const std::string& which) {
    for (auto* c : visibleControllers()) {
        auto* tabs = dynamic_cast<TabBarController*>(c);
        if (!tabs) continue;
        int index = -1;
        std::string w = unquote(which);
        if (!w.empty() && std::all_of(w.begin(), w.end(), [](unsigned char ch) { return std::isdigit(ch); }))
            index = std::stoi(w) - 1;
        for (size_t i = 0; index < 0 && i < tabs->viewControllers().size(); ++i)
            if (same(tabs->viewControllers()[i]->tabBarItem().title(), w)) index = static_cast<int>(i);
        if (index < 0 || index >= static_cast<int>(tabs->viewControllers().size()))
            return DriverResult::failure("no tab \"" + w + "\"");
        if (!tabs->tapTab(index)) return settled(DriverResult::failure("the tab refused to open"));
        return settled(DriverResult::success());
    }
    return DriverResult::failure("there are no tabs");
}

DriverResult Driver::type(const std::string& text) {
    TextInput* t = editedText();
    if (!t) return DriverResult::failure("nothing is being edited: tap a text field first");
    t->typeText(text);
    return settled(DriverResult::success());
}

DriverResult Driver::paste(const std::string& text) {
    TextInput* t = editedText();
    if (!t) return DriverResult::failure("nothing is being edited: tap a text field first");
    t->paste(text);
    return settled(DriverResult::success());
}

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

DriverResult Driver::endEditing() {
    Responder* r = Responder::current();
    if (!r) return DriverResult::failure("nothing is being edited");
    r->resignFirstResponder();
    return settled(DriverResult::success());
}

DriverResult Driver::toggle(const std::string& target) {
    Switch* s = controlIn<Switch>(unquote(target));
    if (!s) return DriverResult::failure("no switch " + (target.empty() ? std::string("on screen") : "in \"" + target + "\""));
    if (!s->isEnabled()) return DriverResult::failure("the switch is disabled");
    tapView(*s);
    return settled(DriverResult::success());
}

DriverResult Driver::chooseSegment(const std::string& segment, const std::string& target) {
    SegmentedControl* c = controlIn<SegmentedControl>(unquote(target));
    if (!c) return DriverResult::failure("no segmented control on screen");
    std::string s = unquote(segment);
    int index = -1;
    for (int i = 0; i < c->numberOfSegments(); ++i)
        if (same(c->titleForSegmentAtIndex(i), s)) index = i;
    if (index < 0 && !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char ch) { return std::isdigit(ch); }))
        index = std::stoi(s);
    if (index < 0 || index >= c->numberOfSegments()) return DriverResult::failure("no segment \"" + s + "\"");
    if (!c->tapSegment(index)) return DriverResult::failure("the segment is disabled");
    return settled(DriverResult::success());
}

DriverResult Driver::swipeDelete(IndexPath p) {
    auto f = findRow(p);
    if (!f) return DriverResult::failure("no row " + p.description() + " on screen");
    bool ok = f->table->isEditing() ? f->table->tapDeleteControl(p) : f->table->swipeToDelete(p);
    if (!ok) return DriverResult::failure("row " + p.description() + " cannot be deleted");
    return settled(DriverResult::success());
}

DriverResult Driver::confirmDelete() {
    for (auto* t : visibleTables())
        if (t->deleteConfirmationRow()) {
            t->confirmDelete();
            return settled(DriverResult::success());
        }
    return DriverResult::failure("no delete button is showing: swipe a row first");
}

DriverResult Driver::moveRow(IndexPath from, IndexPath to) {
    auto f = findRow(from);
    if (!f) return DriverResult::failure("no row " + from.description() + " on screen");
    if (!f->table->isEditing()) return DriverResult::failure("rows move only while editing (tap Edit)");
    if (!f->table->moveRowByUser(from, to)) return settled(DriverResult::failure("row " + from.description() + " cannot be moved"));
    return settled(DriverResult::success());
}

DriverResult Driver::answer(const std::string& raw) {
    auto sheet = ButtonSheet::frontmostSheet();
    if (!sheet) return DriverResult::failure("no alert is showing");
    std::string button = unquote(raw);
    if (sheet->pressButtonWithTitle(button)) return settled(DriverResult::success());
    for (int i = 0; i < sheet->numberOfButtons(); ++i)
        if (same(sheet->buttonTitleAtIndex(i), button)) {
            sheet->pressButtonAtIndex(i);
            return settled(DriverResult::success());
        }
    if (!button.empty() && std::all_of(button.begin(), button.end(), [](unsigned char c) { return std::isdigit(c); }) &&
        sheet->pressButtonAtIndex(std::stoi(button)))
        return settled(DriverResult::success());
    return DriverResult::failure("the alert has no button \"" + button + "\"");
}

DriverResult Driver::hold(const std::string& rawTarget, double seconds) {
    std::string target = unquote(rawTarget);
    View* v = nullptr;
    IndexPath p;
    std::optional<Found> row = parseIndexPath(target, p) ? findRow(p) : findRowTitled(target);
    if (row) v = showRow(*row);
    if (!v)
        for (auto* view : visibleViews()) {
            auto* l = dynamic_cast<Label*>(view);
            auto* b = dynamic_cast<Button*>(view);
            if ((l && same(l->text(), target)) || (b && same(b->currentTitle(), target))) {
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
    if (!(seconds >= 0) || seconds > 86400 * 366) return DriverResult::failure("wait takes a number of seconds");
    RunLoop::main().runFor(seconds);
    return settled(DriverResult::success());
}

DriverResult Driver::scroll(const std::string& direction) {
    auto tables = visibleTables();
    if (tables.empty()) return DriverResult::failure("nothing to scroll");
    TableView* t = tables.front();
    std::string d = lower(trim(direction));
    double page = std::max(44.0, t->bounds().height() - 44);
    if (d == "down" || d.empty()) t->dragBy(page);
    else if (d == "up") t->dragBy(-page);
    else if (d == "top") t->scrollToTop();
    else return DriverResult::failure("scroll up, down or top");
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
    auto pickers = visibleOfKind<PickerView>();
    if (pickers.empty()) return DriverResult::failure("no wheels on screen");
    if (!pickers.front()->spinTo(row, component)) return DriverResult::failure("no such row on that wheel");
    return settled(DriverResult::success());
}

DriverResult Driver::followLink(const std::string& url) {
    auto webs = visibleOfKind<WebView>();
    if (webs.empty()) return DriverResult::failure("no web page on screen");
    webs.front()->followLink(unquote(url));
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
};

std::vector<AddedCommand>& addedCommands() {
    static auto* commands = new std::vector<AddedCommand>();   // never destroyed
    return *commands;
}

}  // namespace

void Driver::addCommand(const std::string& name, const std::string& usage, CommandHandler handler) {
    std::string key = lower(name);
    auto& commands = addedCommands();
    for (auto& c : commands)
        if (c.name == key) {
            c = {key, usage, std::move(handler)};
            return;
        }
    commands.push_back({key, usage, std::move(handler)});
}

void Driver::removeAddedCommands() { addedCommands().clear(); }

std::string Driver::helpText() {
    std::string added;
    for (const auto& c : addedCommands()) added += "  " + c.usage + "\n";
    return "Commands:\n"
           "  tap ROW | tap TITLE      tap a row by address (1.2) or by title, a bar button, a button, a tab\n"
           "  tap ROW NAME             tap a control in a row (its title, spoken label or image)\n"
           "  back                     the back button of the navigation bar\n"
           "  tab N | tab TITLE        switch tabs (counted from 1)\n"
           "  type TEXT                type into the field being edited, one character at a time\n"
           "  paste TEXT               paste TEXT into the field being edited\n"
           "  return                   the return key\n"
           "  backspace                delete the character before the caret\n"
           "  done                     stop editing (the keyboard goes away)\n"
           "  toggle [ROW|TITLE]       flip the switch in a row (or the only one on screen)\n"
           "  segment S [ROW|TITLE]    choose segment S (title or index from 0)\n"
           "  swipe ROW                swipe a row to show its delete button\n"
           "  confirm                  press the delete button\n"
           "  move ROW ROW             move a row while editing\n"
           "  answer BUTTON            press a button of the alert or action sheet\n"
           "  hold ROW|TITLE SECONDS   touch and hold\n"
           "  wait SECONDS             let time pass\n"
           "  scroll up|down|top       scroll the list\n"
           "  rotate portrait|landscape\n"
           "  pick WHEEL ROW           turn a wheel (counted from 0)\n"
           "  link URL                 follow a link in the web page\n"
           "  outside                  tap outside the popover\n"
           "  screen                   show the screen again\n"
           + added +
           "  help                     this list\n"
           "  quit                     leave\n";
}

DriverResult Driver::run(const std::string& line) {
    std::string text = trim(line);
    if (text.empty() || text[0] == '#') return DriverResult::success();
    auto space = text.find_first_of(" \t");
    std::string cmd = lower(text.substr(0, space));
    std::string arg = space == std::string::npos ? "" : trim(text.substr(space + 1));
    auto number = [](const std::string& s, double& out) {
        std::istringstream in(s);
        in >> out;
        return !in.fail() && in.eof();
    };
    IndexPath p, q;
    if (cmd == "help") return DriverResult::success(helpText());
    if (cmd == "screen") return settled(DriverResult::success());
    if (cmd == "tap") {
        if (arg.empty()) return DriverResult::failure("tap what? (a row address like 0.1, or a title)");
        if (auto sp = arg.find(' '); sp != std::string::npos && parseIndexPath(arg.substr(0, sp), p))
            return tapInRow(p, arg.substr(sp + 1));
        return parseIndexPath(arg, p) ? tapRow(p) : tapTitled(arg);
    }
    if (cmd == "back") return back();
    if (cmd == "tab") return selectTab(arg);
    if (cmd == "type") return type(unquote(arg));
    if (cmd == "paste") return paste(unquote(arg));
    if (cmd == "return") return pressReturn();
    if (cmd == "backspace") return backspace();
    if (cmd == "done") return endEditing();
    if (cmd == "toggle") return toggle(arg);
    if (cmd == "segment") {
        auto sp = arg.find(' ');
        return chooseSegment(arg.substr(0, sp), sp == std::string::npos ? "" : arg.substr(sp + 1));
    }
    if (cmd == "swipe") {
        if (!parseIndexPath(arg, p)) return DriverResult::failure("swipe takes a row address like 0.1");
        return swipeDelete(p);
    }
    if (cmd == "confirm") return confirmDelete();
    if (cmd == "move") {
        auto sp = arg.find(' ');
        if (sp == std::string::npos || !parseIndexPath(arg.substr(0, sp), p) || !parseIndexPath(arg.substr(sp + 1), q))
            return DriverResult::failure("move takes two row addresses, like move 0.1 0.3");
        return moveRow(p, q);
    }
    if (cmd == "answer") return answer(arg);
    if (cmd == "hold") {
        auto sp = arg.find_last_of(' ');
        double s = 0;
        if (sp == std::string::npos || !number(arg.substr(sp + 1), s))
            return DriverResult::failure("hold takes a row or title and a number of seconds");
        return hold(arg.substr(0, sp), s);
    }
    if (cmd == "wait") {
        double s = 0;
        if (!number(arg, s)) return DriverResult::failure("wait takes a number of seconds");
        return wait(s);
    }
    if (cmd == "scroll") return scroll(arg);
    if (cmd == "rotate") return rotate(arg);
    if (cmd == "pick") {
        double c = 0, r = 0;
        auto sp = arg.find(' ');
        if (sp == std::string::npos || !number(arg.substr(0, sp), c) || !number(arg.substr(sp + 1), r))
            return DriverResult::failure("pick takes a wheel and a row, like pick 0 3");
        return pick(static_cast<int>(c), static_cast<int>(r));
    }
    if (cmd == "link") return followLink(arg);
    if (cmd == "outside") return tapOutsidePopover();
    for (const auto& c : addedCommands())
        if (c.name == cmd) return settled(c.handler(arg));
    return DriverResult::failure("unknown command \"" + cmd + "\" (type help)");
}

}  // namespace platform
