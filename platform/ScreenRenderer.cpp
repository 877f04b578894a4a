#include "platform/ScreenRenderer.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "platform/AlertView.hpp"
#include "platform/Control.hpp"
#include "platform/DrawnCopyView.hpp"
#include "platform/MapView.hpp"
#include "platform/NavigationController.hpp"
#include "platform/PickerView.hpp"
#include "platform/PopoverController.hpp"
#include "platform/SearchBar.hpp"
#include "platform/SplitViewController.hpp"
#include "platform/TabBarController.hpp"
#include "platform/TableView.hpp"
#include "platform/TextField.hpp"
#include "platform/TextView.hpp"
#include "platform/WebView.hpp"

namespace platform {

namespace {

constexpr double kPointsPerColumn = 8;
constexpr int kNarrowestFrame = 40;

using Lines = std::vector<std::string>;

int frameColumnsSet = 0;                   // 0: the default scale
int columnLimit = 0;                       // 0: none
double pointsPerColumn = kPointsPerColumn;  // the scale of the drawing under way

int columnsFor(double points) { return std::max(1, static_cast<int>(std::lround(points / pointsPerColumn))); }

// Control characters (C0, DEL, C1) never reach the terminal as they are: each
// shows as a one-column picture of itself, so outside text cannot move the
// cursor, clear the screen or retitle the terminal.
// The marks that turn the direction of the text around them (embeddings,
// overrides, isolates and the plain marks): raw, they would reorder the
// terminal's line, and they show nothing themselves.
bool isDirectionControl(UChar32 c) {
    return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// The line and paragraph separators beyond ASCII's (next line, U+0085;
// U+2028, U+2029; any Unicode adds): a reader that splits lines as Unicode
// does would start a new line at each, so they never reach a line as they are.
bool isWideLineBreak(UChar32 c) {
    if (c < 0x80) return false;
    const auto category = u_charType(c);
    if (category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR) return true;
    // (The carriage return and line feed classes hold only ASCII's own.)
    const auto lineBreak = u_getIntPropertyValue(c, UCHAR_LINE_BREAK);
    return lineBreak == U_LB_MANDATORY_BREAK || lineBreak == U_LB_NEXT_LINE;
}

bool isControl(UChar32 c) {
    return c < 0x20 || (c >= 0x7f && c < 0xa0) || isDirectionControl(c) || isWideLineBreak(c);
}

UChar32 placeholder(UChar32 c) {
    if (c < 0x20) return 0x2400 + c;        // the control pictures: ␀ … ␟
    if (c == 0x7f) return 0x2421;           // ␡
    if (isWideLineBreak(c)) return 0x2424;  // ␤, the picture of a new line
    return 0xfffd;                          // a C1 control or a direction control
}

int charWidth(UChar32 c) {
    if (isControl(c)) return 1;
    auto cat = u_charType(c);
    if (cat == U_NON_SPACING_MARK || cat == U_ENCLOSING_MARK || cat == U_FORMAT_CHAR) return 0;
    int ea = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    return ea == U_EA_WIDE || ea == U_EA_FULLWIDTH ? 2 : 1;
}

std::string oneLine(std::string s) {
    for (auto& c : s)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return s;
}

// Two texts on one line: `left` at the left, `right` at the right edge.
std::string spread(const std::string& left, const std::string& right, int width) {
    int rw = ScreenRenderer::displayWidth(right);
    if (rw == 0) return ScreenRenderer::fit(left, width);
    if (rw >= width) return ScreenRenderer::fit(right, width);
    return ScreenRenderer::fit(left, width - rw - 1) + " " + right;
}

std::string centred(const std::string& text, int width) {
    int w = ScreenRenderer::displayWidth(text);
    if (w >= width) return ScreenRenderer::fit(text, width);
    int left = (width - w) / 2;
    return std::string(static_cast<size_t>(left), ' ') + ScreenRenderer::fit(text, width - left);
}

// Wraps a text into lines of at most `width` columns (at spaces where it can).
// The text is converted once and walked once: each line is cut where the
// walk passes the width, at the last space when there is one.
Lines wrap(const std::string& text, int width) {
    Lines out;
    width = std::max(1, width);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    const int32_t end = u.length();
    auto piece = [&](int32_t from, int32_t to) {
        std::string line;
        u.tempSubString(from, to - from).toUTF8String(line);
        out.push_back(std::move(line));
    };
    int32_t start = 0;
    while (true) {
        int32_t nl = u.indexOf(static_cast<char16_t>('\n'), start);
        int32_t paraEnd = nl < 0 ? end : nl;
        int32_t line = start;
        while (true) {
            // The longest stretch from `line` that fits; the paragraph's rest when it all does.
            int32_t i = line, lastSpace = -1;
            int cols = 0;
            bool over = false;
            while (i < paraEnd) {
                UChar32 c = u.char32At(i);
                int w = charWidth(c);
                if (cols + w > width) {
                    over = true;
                    break;
                }
                cols += w;
                if (c == ' ') lastSpace = i;
                i += U16_LENGTH(c);
            }
            if (!over) {
                piece(line, paraEnd);
                break;
            }
            if (lastSpace > line) {
                piece(line, lastSpace);
                line = lastSpace + 1;
            } else {
                int32_t cut = i > line ? i : line + U16_LENGTH(u.char32At(line));
                piece(line, cut);
                line = cut;
            }
        }
        if (nl < 0) break;
        start = nl + 1;
    }
    return out;
}

std::string buttonText(const std::string& title, bool enabled) { return enabled ? "[" + title + "]" : "(" + title + ")"; }

// A bar item's text; a view standing in the bar as an item gets `customWidth` columns.
std::string barItemText(const BarButtonItem& item, int customWidth = 20) {
    if (item.customView()) {
        Lines l = ScreenRenderer::renderView(*item.customView(), customWidth);
        return l.empty() ? "" : l.front();
    }
    std::string t = item.displayTitle();
    if (t.empty()) return "";
    return buttonText(t, item.isEnabled());
}

// A toolbar of a screen's own: its items on one centred line, or, when they
// do not fit, on as many lines as they need (an item is never cut in two).
Lines toolbarLines(const std::vector<BarButtonItemRef>& items, int width) {
    Lines out;
    std::string line;
    for (auto& i : items) {
        std::string t = barItemText(*i, width);
        if (t.empty()) continue;
        if (!line.empty() && ScreenRenderer::displayWidth(line) + 1 + ScreenRenderer::displayWidth(t) > width) {
            out.push_back(centred(line, width));
            line.clear();
        }
        line += (line.empty() ? "" : " ") + t;
    }
    if (!line.empty()) out.push_back(centred(line, width));
    return out;
}

std::string barItemsText(const std::vector<BarButtonItemRef>& items) {
    std::string out;
    for (auto& i : items) {
        std::string t = barItemText(*i);
        if (t.empty()) continue;
        if (!out.empty()) out += " ";
        out += t;
    }
    return out;
}

// An edited text with the caret ("|") where the selection is (a selection
// shows between two carets); wider than `room` columns, the part around the caret.
std::string aroundCaret(const std::string& text, Range selection, int room) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    int32_t from = static_cast<int32_t>(std::clamp<long>(selection.location, 0, u.length()));
    int32_t to = static_cast<int32_t>(std::clamp<long>(selection.end(), from, u.length()));
    icu::UnicodeString shown(u);
    shown.insert(to, u'|');
    if (to > from) shown.insert(from, u'|');
    std::string all;
    shown.toUTF8String(all);
    if (ScreenRenderer::displayWidth(all) <= room) return all;
    // Columns before the caret: as many as fit on its left, keeping some of what follows.
    int32_t caret = to + (to > from ? 1 : 0);
    int keepRight = std::min(room / 3, ScreenRenderer::displayWidth([&] {
        std::string r;
        shown.tempSubString(caret).toUTF8String(r);
        return r;
    }()));
    int32_t start = caret, cols = 0;
    while (start > 0) {
        UChar32 c = shown.char32At(start - 1);
        if (cols + charWidth(c) > room - keepRight - 1) break;
        cols += charWidth(c);
        start -= U16_LENGTH(c);
    }
    std::string head = start > 0 ? "…" : "";
    std::string rest;
    shown.tempSubString(start).toUTF8String(rest);
    std::string out = head + rest;
    if (ScreenRenderer::displayWidth(out) > room) {
        out = ScreenRenderer::fit(out, room);
        while (!out.empty() && out.back() == ' ') out.pop_back();
    }
    return out;
}

// A text with the caret ("|") at its selection (a selection shows between two carets), whole.
std::string withCaret(const std::string& text, Range selection) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    int32_t from = static_cast<int32_t>(std::clamp<long>(selection.location, 0, u.length()));
    int32_t to = static_cast<int32_t>(std::clamp<long>(selection.end(), from, u.length()));
    u.insert(to, u'|');
    if (to > from) u.insert(from, u'|');
    std::string out;
    u.toUTF8String(out);
    return out;
}

// Segments in a row, the selected one in brackets: "< [Due] | Title >".
std::string segmentsText(const std::vector<std::string>& titles, int selected) {
    std::string out = "<";
    for (int i = 0; i < static_cast<int>(titles.size()); ++i) {
        const std::string& t = titles[static_cast<size_t>(i)];
        out += i == selected ? " [" + t + "]" : " " + t;
        out += i + 1 < static_cast<int>(titles.size()) ? " |" : " ";
    }
    return out + ">";
}

// A switch: "[ON ]" or "[OFF]", in parentheses instead while disabled (as a disabled button).
std::string switchText(const Switch& s) {
    const std::string state = s.isOn() ? "ON " : "OFF";
    return s.isEnabled() ? "[" + state + "]" : "(" + state + ")";
}

// One-line pictures of the controls.
std::string controlText(View& v) {
    if (auto* s = dynamic_cast<Switch*>(&v)) return switchText(*s);
    if (auto* seg = dynamic_cast<SegmentedControl*>(&v)) {
        std::vector<std::string> titles;
        for (int i = 0; i < seg->numberOfSegments(); ++i) {
            std::string t = seg->titleForSegmentAtIndex(i);
            if (t.empty() && seg->imageForSegmentAtIndex(i)) t = "#" + std::to_string(i);
            titles.push_back(t);
        }
        return segmentsText(titles, seg->selectedSegmentIndex());
    }
    if (auto* c = dynamic_cast<Control*>(&v); c && !c->segmentViews().empty()) {
        std::vector<std::string> titles;
        for (View* s : c->segmentViews()) titles.push_back(oneLine(ScreenRenderer::spokenTitle(*s)));
        return segmentsText(titles, c->selectedSegmentView());
    }
    if (auto* f = dynamic_cast<TextField*>(&v)) {
        std::string t = f->text();
        if (f->isSecureTextEntry()) t = std::string(static_cast<size_t>(TextInput::utf16Length(t)), '*');
        if (t.empty() && !f->isEditing()) t = "(" + f->placeholder() + ")";
        if (!f->isEditing()) return "{" + oneLine(t) + "}";
        return "{" + aroundCaret(oneLine(t), f->selectedRange(), std::max(8, columnsFor(f->frame().width()) - 2)) + "}";
    }
    if (auto* b = dynamic_cast<Button*>(&v)) {
        std::string t = ScreenRenderer::spokenTitle(*b);
        if (t.empty()) return "";
        // A selected button (the sort in use) is marked as a selected row is.
        return (b->isSelected() ? "*" : "") + buttonText(oneLine(t), b->isEnabled());
    }
    if (auto* p = dynamic_cast<ProgressView*>(&v)) {
        int filled = static_cast<int>(std::lround(p->progress() * 10));
        return "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(10 - filled), '-') +
               "] " + std::to_string(static_cast<int>(std::lround(p->progress() * 100))) + "%";
    }
    if (auto* sl = dynamic_cast<Slider*>(&v)) {
        double span = sl->maximumValue() - sl->minimumValue();
        int at = span > 0 ? static_cast<int>(std::lround((sl->value() - sl->minimumValue()) / span * 10)) : 0;
        return "[" + std::string(static_cast<size_t>(at), '=') + "o" + std::string(static_cast<size_t>(10 - at), '=') + "]";
    }
    if (auto* d = dynamic_cast<DatePicker*>(&v)) return "((" + d->displayText() + "))";
    if (auto* c = dynamic_cast<Control*>(&v))
        if (auto ticked = c->checkMark()) return *ticked ? "[x]" : "[ ]";
    return "";
}

bool isControlKind(View& v) {
    if (auto* c = dynamic_cast<Control*>(&v); c && (c->checkMark() || !c->segmentViews().empty())) return true;
    return dynamic_cast<Switch*>(&v) || dynamic_cast<SegmentedControl*>(&v) || dynamic_cast<TextField*>(&v) ||
           dynamic_cast<Button*>(&v) || dynamic_cast<ProgressView*>(&v) || dynamic_cast<Slider*>(&v) ||
           dynamic_cast<DatePicker*>(&v);
}

bool shown(const View& v) { return !v.isHidden() && v.alpha() > 0.01; }

// A picture-only view's text (an arrow, a mark), when it is drawn at all.
std::string pictureText(const View& v) {
    std::string t = v.textPicture();
    if (t.empty() || !shown(v) || (dynamic_cast<const ImageView*>(&v) && v.frame().height() <= 0)) return "";
    return t;
}

// A picture of several lines (a drawn grid) shows line by line.
Lines pictureLines(const View& v) {
    std::string t = pictureText(v);
    Lines out;
    if (t.empty()) return out;
    size_t from = 0;
    for (size_t nl; (nl = t.find('\n', from)) != std::string::npos; from = nl + 1) out.push_back(t.substr(from, nl - from));
    out.push_back(t.substr(from));
    return out;
}

// The texts a cell shows: its labels in reading order and its controls.
void collectCellParts(View& v, std::vector<std::pair<Point, std::string>>& texts, std::vector<std::string>& controls,
                      Point origin, View* skip) {
    for (auto& sub : v.subviews()) {
        if (!shown(*sub) || sub.get() == skip) continue;
        // A view that clips what it holds to no area at all (a button slid shut) shows nothing.
        if (sub->clipsToBounds() && (sub->frame().width() <= 0 || sub->frame().height() <= 0)) continue;
        Point o{origin.x + sub->frame().x(), origin.y + sub->frame().y()};
        if (isControlKind(*sub)) {
            std::string t = controlText(*sub);
            if (!t.empty()) controls.push_back(t);
            continue;
        }
        if (!sub->textPicture().empty()) {
            if (std::string t = pictureText(*sub); !t.empty()) controls.push_back(t);
            continue;
        }
        if (auto* l = dynamic_cast<Label*>(sub.get())) {
            if (!l->text().empty()) texts.push_back({o, oneLine(l->text())});
            continue;
        }
        collectCellParts(*sub, texts, controls, o, skip);
    }
}

std::string cellText(TableViewCell& cell) {
    std::vector<std::pair<Point, std::string>> texts;
    std::vector<std::string> controls;
    collectCellParts(cell.contentView(), texts, controls, {}, nullptr);
    std::stable_sort(texts.begin(), texts.end(), [](auto& a, auto& b) {
        if (std::abs(a.first.y - b.first.y) > 8) return a.first.y < b.first.y;
        return a.first.x < b.first.x;
    });
    std::string left;
    for (auto& [p, t] : texts) left += (left.empty() ? "" : "  ") + t;
    if (auto& acc = cell.accessoryView(); acc && shown(*acc)) {
        std::string t = isControlKind(*acc) ? controlText(*acc) : "";
        if (t.empty()) {
            Lines l = ScreenRenderer::renderView(*acc, 12);
            if (!l.empty()) t = l.front();
        }
        if (!t.empty()) controls.push_back(t);
    }
    std::string right;
    for (auto& c : controls) right += (right.empty() ? "" : " ") + c;
    return left + "\t" + right;
}

std::string accessoryMark(TableViewCell& cell) {
    if (cell.accessoryView() && shown(*cell.accessoryView())) return "";
    switch (cell.isEditing() ? cell.editingAccessoryType() : cell.accessoryType()) {
        case TableViewCellAccessoryType::DisclosureIndicator: return ">";
        case TableViewCellAccessoryType::DetailDisclosureButton: return "(>)";
        case TableViewCellAccessoryType::Checkmark: return "✓";
        case TableViewCellAccessoryType::None: break;
    }
    return "";
}

Lines renderTable(TableView& table, int width) {
    Lines out;
    const Rect view = table.bounds();
    // The table's header and footer scroll with the rows: drawn while in view.
    auto inView = [&view](const View& v) { return v.frame().maxY() > view.y() && v.frame().y() < view.maxY(); };
    if (auto& h = table.tableHeaderView(); h && shown(*h) && inView(*h))
        for (auto& l : ScreenRenderer::renderView(*h, width)) out.push_back(l);
    // A table laid over the rows (a search's results) is what shows below the header.
    if (TableView* over = table.coveringTable()) {
        for (auto& l : renderTable(*over, width)) out.push_back(l);
        return out;
    }
    // Rows that only part groups and show nothing are neither drawn nor counted.
    auto visible = table.indexPathsForVisibleRows();
    int total = 0;
    for (int s = 0; s < table.numberOfSections(); ++s) total += table.numberOfRowsInSection(s);
    int before = 0, after = 0;
    if (!visible.empty()) {
        IndexPath first = visible.front(), last = visible.back();
        for (int s = 0; s < table.numberOfSections(); ++s)
            for (int r = 0; r < table.numberOfRowsInSection(s); ++r) {
                IndexPath p{s, r};
                if ((p < first || last < p) && table.rowPartsGroups(p)) continue;
                if (p < first) ++before;
                if (last < p) ++after;
            }
    } else {
        // Only headers in view: each row lies wholly above or below it.
        for (int s = 0; s < table.numberOfSections(); ++s)
            for (int r = 0; r < table.numberOfRowsInSection(s); ++r)
                if (!table.rowPartsGroups({s, r})) ++(table.rectForRowAtIndexPath({s, r}).maxY() <= view.y() ? before : after);
    }
    // Where no row is left out, the section headers that are (a list of
    // groups shown shut is all headers).
    int headersBefore = 0, headersAfter = 0;
    for (int s = 0; s < table.numberOfSections(); ++s) {
        const Rect hr = table.rectForHeaderInSection(s);
        if (!table.sectionHasHeader(s)) continue;
        if (hr.maxY() <= view.y()) ++headersBefore;
        else if (hr.y() >= view.maxY()) ++headersAfter;
    }
    auto leftOut = [](const std::string& arrow, int rows, int headers, const std::string& where) -> std::string {
        if (rows > 0) return "  " + arrow + " " + std::to_string(rows) + (rows == 1 ? " row " : " rows ") + where;
        if (headers > 0) return "  " + arrow + " " + std::to_string(headers) + (headers == 1 ? " header " : " headers ") + where;
        return "";
    };
    if (std::string mark = leftOut("^", before, headersBefore, "above"); !mark.empty()) out.push_back(mark);
    for (int s = 0; s < table.numberOfSections(); ++s) {
        Rect sr = table.rectForSection(s);
        if (sr.maxY() <= view.y() || sr.y() >= view.maxY()) continue;
        Rect hr = table.rectForHeaderInSection(s);
        if (table.style() == TableViewStyle::Grouped && !out.empty() && !out.back().empty()) out.push_back("");
        if (hr.maxY() > view.y() && hr.y() < view.maxY()) {
            if (View* hv = table.headerViewForSection(s); hv && shown(*hv) && !dynamic_cast<Label*>(hv)) {
                for (auto& l : ScreenRenderer::renderView(*hv, width)) out.push_back(l);
            } else if (!table.titleForHeaderInSection(s).empty()) {
                out.push_back(oneLine(table.titleForHeaderInSection(s)));
            }
        }
        for (auto& p : visible) {
            if (p.section != s) continue;
            TableViewCell* cell = table.cellForRowAtIndexPath(p);
            if (!cell || !shown(*cell) || table.rowIsBlankSeparator(p)) continue;
            if (table.rowIsGroupTitle(p)) {
                const std::string parts = cellText(*cell);
                out.push_back(oneLine(parts.substr(0, parts.find('\t'))));
                continue;
            }
            std::string addr = "[" + p.description() + "]";
            bool marked = (cell->isSelected() || cell->isHighlighted()) &&
                          cell->selectionStyle() != TableViewCellSelectionStyle::None;
            std::string lead = marked ? "*" : " ";
            if (cell->isEditing()) {
                if (cell->editingStyle() == TableViewCellEditingStyle::Delete) lead += "(-)";
                else if (cell->editingStyle() == TableViewCellEditingStyle::Insert) lead += "(+)";
            }
            std::string parts = cellText(*cell);
            auto tab = parts.find('\t');
            std::string text = parts.substr(0, tab), right = parts.substr(tab + 1);
            std::string mark = accessoryMark(*cell);
            if (!mark.empty()) right += (right.empty() ? "" : " ") + mark;
            if (cell->isEditing() && cell->showsReorderControl()) right += right.empty() ? "=" : " =";
            if (cell->showingDeleteConfirmation())
                right += (right.empty() ? "" : " ") + std::string("[") + table.deleteConfirmationTitle() + "]";
            out.push_back(spread(lead + addr + " " + text, right, width));
        }
        if (!table.titleForFooterInSection(s).empty()) {
            Rect fr = table.rectForFooterInSection(s);
            if (fr.maxY() > view.y() && fr.y() < view.maxY())
                for (auto& l : wrap(table.titleForFooterInSection(s), width)) out.push_back("  " + l);
        }
    }
    if (std::string mark = leftOut("v", after, headersAfter, "below"); !mark.empty()) out.push_back(mark);
    if (total == 0 && table.numberOfSections() <= 1 && table.titleForHeaderInSection(0).empty())
        out.push_back("  (no rows)");
    if (auto& f = table.tableFooterView(); f && shown(*f) && inView(*f))
        for (auto& l : ScreenRenderer::renderView(*f, width)) out.push_back(l);
    return out;
}

// A coordinate in degrees to five places (about a metre), never "-0.00000".
std::string degreesText(double d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.5f", d);
    std::string t = buf;
    if (t == "-0.00000") t = "0.00000";
    return t;
}

std::string coordinateText(Coordinate2D c) { return degreesText(c.latitude) + ", " + degreesText(c.longitude); }

// A map: its type, centre and span, the user's position when shown, then
// each pin numbered in the order placed: title, how it shows (colour or
// image, draggable, disabled), subtitle and coordinate; "*" and a line of
// its own mark the selected pin and its open callout with the callout's button.
Lines mapLines(MapView& map, int width) {
    Lines out;
    auto add = [&](const std::string& text, const std::string& indent) {
        Lines l = wrap(text, std::max(1, width - static_cast<int>(indent.size())));
        for (size_t i = 0; i < l.size(); ++i) out.push_back((i ? indent : std::string()) + l[i]);
    };
    const CoordinateRegion& r = map.region();
    add("Map " + mapTypeName(map.mapType()) + ": " + coordinateText(r.center), "  ");
    add("span " + degreesText(r.span.latitudeDelta) + " x " + degreesText(r.span.longitudeDelta), "  ");
    if (map.showsUserLocation()) {
        const auto& fix = map.userLocation()->location();
        std::string you = "you: ";
        if (fix) {
            char acc[32];
            std::snprintf(acc, sizeof acc, " (±%.0f m)", fix->horizontalAccuracy);
            you += coordinateText(map.userLocation()->coordinate()) + acc;
        } else {
            you += "(no position yet)";
        }
        add(you, "  ");
    }
    int n = 0;
    for (const auto& a : map.annotations()) {
        ++n;
        MapAnnotationView* v = map.viewForAnnotation(a.get());
        std::vector<std::string> traits{v ? v->pinDescription() : std::string("pin")};
        if (v && v->isDraggable() && MapAnnotationView::draggingSupported()) traits.push_back("draggable");
        if (v && !v->isEnabled()) traits.push_back("disabled");
        std::string how;
        for (auto& t : traits) how += (how.empty() ? "" : ", ") + t;
        std::string title = oneLine(a->title());
        const bool selected = v && v->isSelected();
        add("#" + std::to_string(n) + (selected ? "*" : " ") + (title.empty() ? "(untitled)" : title) + " (" + how + ")",
            "    ");
        std::string sub = oneLine(a->subtitle());
        add("    " + (sub.empty() ? "" : sub + "; ") + coordinateText(a->coordinate()), "    ");
        if (selected) {
            std::string state = "    selected";
            if (v->isCalloutShown()) {
                std::string button = v->calloutAccessoryDescription();
                state += button.empty() ? ", callout open" : ", callout open [" + button + "]";
            }
            add(state, "    ");
        }
    }
    if (n == 0) add("(no pins)", "  ");
    return out;
}

// Places blocks side by side, each padded to its width, separated by " | ".
Lines sideBySide(const std::vector<std::pair<Lines, int>>& blocks) {
    Lines out;
    size_t rows = 0;
    for (auto& [l, w] : blocks) rows = std::max(rows, l.size());
    for (size_t r = 0; r < rows; ++r) {
        std::string line;
        for (size_t b = 0; b < blocks.size(); ++b) {
            auto& [l, w] = blocks[b];
            if (b > 0) line += " | ";
            line += ScreenRenderer::fit(r < l.size() ? l[r] : "", w);
        }
        out.push_back(line);
    }
    return out;
}

Lines renderChildren(View& v, int width, ViewController* owner);

// A title bar: the left buttons (else the back button), the title (or the
// first line of its title view) and the right buttons, then a rule.
Lines titleBarLines(NavigationItem& item, const std::string& backTitle, int width) {
    std::string left = barItemsText(item.leftBarButtonItems());
    if (left.empty() && !backTitle.empty()) left = "< " + backTitle;
    std::string right = barItemsText(item.rightBarButtonItems());
    std::string title = item.title();
    if (auto& tv = item.titleView(); tv && shown(*tv)) {
        Lines l = ScreenRenderer::renderView(*tv, width / 2);
        if (!l.empty()) title = l.front();
    }
    const int leftWidth = ScreenRenderer::displayWidth(left), rightWidth = ScreenRenderer::displayWidth(right);
    // Buttons on both sides that do not fit on one line: the right ones
    // take a line of their own under the left ones and the title, none cut.
    if (leftWidth > 0 && rightWidth > 0 && leftWidth + rightWidth + 1 > width) {
        title = oneLine(title);
        std::string first = left;
        if (!title.empty()) first += " " + centred(title, std::max(0, width - leftWidth - 1));
        return {ScreenRenderer::fit(first, width),
                ScreenRenderer::fit(std::string(static_cast<size_t>(std::max(0, width - rightWidth)), ' ') + right, width),
                std::string(static_cast<size_t>(width), '-')};
    }
    int side = std::max(leftWidth, rightWidth);
    int middle = std::max(0, width - 2 * side - 2);
    title = oneLine(title);
    std::string line;
    if (ScreenRenderer::displayWidth(title) <= middle) {
        line = ScreenRenderer::fit(left, side) + " " + centred(title, middle) + " " + ScreenRenderer::fit(right, side);
    } else {
        // A title too long for the middle between equal sides takes what the
        // shorter side leaves (a long back button beside a short title).
        const int between = std::max(0, width - leftWidth - rightWidth - 2);
        line = left + " " + centred(title, between) + " " + right;
    }
    return {ScreenRenderer::fit(line, width), std::string(static_cast<size_t>(width), '-')};
}

Lines renderViewIn(View& v, int width, ViewController* owner) {
    if (!shown(v)) return {};
    if (ViewController* vc = v.viewController(); vc && vc != owner) return ScreenRenderer::renderController(*vc, width);
    if (dynamic_cast<TabBar*>(&v)) return {};
    // A title bar in a screen's own view (a modal table screen's); a
    // navigation controller draws its own bar above its top screen.
    if (auto* bar = dynamic_cast<NavigationBar*>(&v)) {
        auto* nav = v.superview() ? dynamic_cast<NavigationController*>(v.superview()->viewController()) : nullptr;
        if ((nav && &nav->navigationBar() == bar) || !bar->topItem()) return {};
        return titleBarLines(*bar->topItem(), "", width);
    }
    // A toolbar in a screen's own view (a navigation controller draws its own below the screen).
    if (auto* bar = dynamic_cast<Toolbar*>(&v)) return toolbarLines(bar->items(), width);
    if (auto* map = dynamic_cast<MapView*>(&v)) return mapLines(*map, width);
    if (!v.textPicture().empty()) return pictureLines(v);
    if (auto* t = dynamic_cast<TableView*>(&v)) return renderTable(*t, width);
    if (auto* cell = dynamic_cast<TableViewCell*>(&v)) {
        std::string parts = cellText(*cell);
        auto tab = parts.find('\t');
        return {spread(parts.substr(0, tab), parts.substr(tab + 1), width)};
    }
    if (auto* l = dynamic_cast<Label*>(&v)) {
        if (l->text().empty()) return {};
        Lines lines = l->numberOfLines() == 1 ? Lines{oneLine(l->text())} : wrap(l->text(), width);
        if (l->textAlignment() == TextAlignment::Center)
            for (auto& line : lines) line = centred(line, width);
        return lines;
    }
    if (auto* bar = dynamic_cast<SearchBar*>(&v)) {
        std::string t = bar->text().empty() && !bar->isEditing() ? "(" + bar->placeholder() + ")" : bar->text();
        return {spread("Search {" + oneLine(t) + (bar->isEditing() ? "|" : "") + "}",
                       bar->showsCancelButton() ? "[Cancel]" : "", width)};
    }
    if (auto* tv = dynamic_cast<TextView*>(&v)) {
        Lines out;
        for (auto& l : wrap(tv->isEditing() ? withCaret(tv->text(), tv->selectedRange()) : tv->text(),
                            std::max(1, width - 2)))
            out.push_back("> " + l);
        return out;
    }
    if (auto* web = dynamic_cast<WebView*>(&v)) {
        Lines out;
        // A page given by its address only: nothing is fetched, and the screen says so.
        std::string text = web->html().empty() && !web->url().empty()
                               ? "Web page " + web->url() + "\n(not fetched: the terminal shows no pages from the web)"
                               : web->plainText();
        // A page with no text (a strip with nothing to say) draws nothing.
        if (text.find_first_not_of(" \n") == std::string::npos) return out;
        for (auto& l : wrap(text, std::max(1, width - 2))) out.push_back("~ " + l);
        return out;
    }
    if (auto* picker = dynamic_cast<PickerView*>(&v)) {
        std::string line = "((";
        for (int c = 0; c < picker->numberOfComponents(); ++c) {
            int row = picker->selectedRowInComponent(c);
            line += (c ? " | " : " ") + (row >= 0 ? picker->titleForRow(row, c) : std::string("-"));
            if (std::string unit = picker->unitTextForComponent(c); !unit.empty()) line += " " + unit;
        }
        return {line + " ))"};
    }
    if (isControlKind(v)) {
        std::string t = controlText(v);
        return t.empty() ? Lines{} : Lines{t};
    }
    return renderChildren(v, width, owner);
}

// What a view covers in its superview: its frame, and unless it clips, what
// its shown subviews cover beyond it.
Rect extentInSuperview(const View& v) {
    Rect r = v.frame();
    if (v.clipsToBounds()) return r;
    const double dx = v.frame().x() - v.bounds().x(), dy = v.frame().y() - v.bounds().y();
    for (const auto& sub : v.subviews()) {
        if (!shown(*sub)) continue;
        const Rect e = extentInSuperview(*sub);
        if (e.width() <= 0 || e.height() <= 0) continue;
        const double x0 = std::min(r.x(), e.x() + dx), y0 = std::min(r.y(), e.y() + dy);
        const double x1 = std::max(r.maxX(), e.maxX() + dx), y1 = std::max(r.maxY(), e.maxY() + dy);
        r = Rect(x0, y0, x1 - x0, y1 - y0);
    }
    return r;
}

// The children of a plain view in reading order: those side by side on one
// band are joined on a line (or set in columns), bands follow each other.
Lines renderChildren(View& v, int width, ViewController* owner) {
    std::vector<View*> kids;
    // Image views and bare empty views (clear covers, spacers) draw nothing here and
    // must not join the views beside them into one band.
    auto drawsNothing = [&](View& s) {
        return (dynamic_cast<ImageView*>(&s) && pictureText(s).empty()) ||
               (typeid(s) == typeid(View) && s.subviews().empty()) ||
               (s.subviews().empty() && renderViewIn(s, width, owner).empty());
    };
    // A view slid wholly out of its superview (a bar moved away below the
    // screen's content, behind what follows) is not seen; what it holds
    // beyond its own frame (a list laid below a note area) counts with it.
    const Rect inside = v.bounds();
    auto slidAway = [&](View& s) {
        const Rect f = extentInSuperview(s);
        if (inside.width() <= 0 || inside.height() <= 0 || f.width() <= 0 || f.height() <= 0) return false;
        return f.y() >= inside.maxY() || f.maxY() <= inside.y() || f.x() >= inside.maxX() || f.maxX() <= inside.x();
    };
    // A drawn copy laid over siblings before it (a list frozen while it is
    // laid out again) hides those it covers wholly: the copy is what shows.
    auto coveredByCopy = [&](size_t index) {
        const Rect& f = v.subviews()[index]->frame();
        for (size_t later = index + 1; later < v.subviews().size(); ++later) {
            auto* copy = dynamic_cast<DrawnCopyView*>(v.subviews()[later].get());
            if (!copy || !shown(*copy) || !copy->hasCopy() || !copy->isOpaque()) continue;
            const Rect& c = copy->frame();
            if (f.minX() >= c.minX() && f.maxX() <= c.maxX() && f.minY() >= c.minY() && f.maxY() <= c.maxY())
                return true;
        }
        return false;
    };
    for (size_t i = 0; i < v.subviews().size(); ++i) {
        View& s = *v.subviews()[i];
        if (shown(s) && !drawsNothing(s) && !slidAway(s) && !coveredByCopy(i)) kids.push_back(&s);
    }
    std::stable_sort(kids.begin(), kids.end(), [](View* a, View* b) {
        if (a->frame().y() != b->frame().y()) return a->frame().y() < b->frame().y();
        return a->frame().x() < b->frame().x();
    });
    Lines out;
    double parentWidth = std::max(1.0, v.bounds().width());
    // A toolbar lying over what is behind it (the bottom of a map) takes
    // lines of its own: it never joins a band.
    auto isBar = [](View* s) { return dynamic_cast<Toolbar*>(s) != nullptr; };
    for (size_t i = 0; i < kids.size();) {
        // A band: views whose vertical ranges overlap the first one's.
        std::vector<View*> band{kids[i]};
        double bottom = kids[i]->frame().maxY();
        size_t j = i + 1;
        for (; !isBar(kids[i]) && j < kids.size() && !isBar(kids[j]) && kids[j]->frame().y() < bottom - 1 &&
               kids[j]->frame().height() > 0 && kids[i]->frame().height() > 0;
             ++j) {
            band.push_back(kids[j]);
            bottom = std::max(bottom, kids[j]->frame().maxY());
        }
        i = j;
        std::sort(band.begin(), band.end(), [](View* a, View* b) { return a->frame().x() < b->frame().x(); });
        if (band.size() == 1) {
            for (auto& l : renderViewIn(*band[0], width, owner)) out.push_back(l);
            continue;
        }
        std::vector<std::pair<Lines, int>> blocks;
        bool singleLines = true;
        int used = 0;
        for (size_t k = 0; k < band.size(); ++k) {
            int w = k + 1 == band.size() ? std::max(4, width - used - 3 * static_cast<int>(k))
                                         : std::max(4, static_cast<int>(std::lround(band[k]->frame().width() / parentWidth * width)) - 2);
            used += w;
            Lines l = renderViewIn(*band[k], w, owner);
            if (l.empty()) continue;
            singleLines = singleLines && l.size() == 1;
            blocks.push_back({std::move(l), w});
        }
        if (blocks.empty()) continue;
        if (singleLines) {
            std::string line;
            // Parts that do not fit beside each other go on to the next line
            // (a bar of buttons at a narrow width), none cut in two.
            for (auto& [l, w] : blocks) {
                const std::string& part = l.front();
                if (!line.empty() &&
                    ScreenRenderer::displayWidth(line) + 2 + ScreenRenderer::displayWidth(part) > width) {
                    out.push_back(line);
                    line.clear();
                }
                line += (line.empty() ? "" : "  ") + part;
            }
            out.push_back(line);
        } else {
            for (auto& l : sideBySide(blocks)) out.push_back(l);
        }
    }
    return out;
}

std::string rule(int width) { return "+" + std::string(static_cast<size_t>(width), '-') + "+"; }

// A frame around lines rendered for `width - 2` columns, one blank column on each side.
void boxed(Lines& out, const Lines& content, int width) {
    out.push_back(rule(width));
    for (auto& l : content) out.push_back("| " + ScreenRenderer::fit(l, width - 2) + " |");
    out.push_back(rule(width));
}

Lines renderSheet(ButtonSheet& sheet, int width) {
    Lines box;
    if (auto* alert = dynamic_cast<AlertView*>(&sheet)) {
        box.push_back(centred(alert->title(), width));
        for (auto& l : wrap(alert->message(), width)) box.push_back(centred(l, width));
        std::string buttons;
        for (auto& b : alert->buttonTitles()) buttons += (buttons.empty() ? "" : "  ") + std::string("[") + b + "]";
        box.push_back(centred(buttons, width));
    } else {
        auto* as = dynamic_cast<ActionSheet*>(&sheet);
        if (!sheet.title().empty()) box.push_back(centred(sheet.title(), width));
        for (int i = 0; i < sheet.numberOfButtons(); ++i) {
            std::string t = "[" + sheet.buttonTitleAtIndex(i) + "]";
            if (as && i == as->destructiveButtonIndex()) t = "[! " + sheet.buttonTitleAtIndex(i) + "]";
            box.push_back(centred(t, width));
        }
    }
    Lines out;
    boxed(out, box, width + 2);
    return out;
}

}  // namespace

int ScreenRenderer::displayWidth(const std::string& text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    int w = 0;
    for (int32_t i = 0; i < u.length();) {
        UChar32 c = u.char32At(i);
        w += charWidth(c);
        i += U16_LENGTH(c);
    }
    return w;
}

std::string ScreenRenderer::fit(const std::string& text, int width) {
    if (width <= 0) return "";
    // Plain printable ASCII is its own width.
    if (std::all_of(text.begin(), text.end(), [](char ch) { return ch >= 0x20 && ch < 0x7f; })) {
        if (static_cast<int>(text.size()) <= width) return text + std::string(static_cast<size_t>(width) - text.size(), ' ');
        return text.substr(0, static_cast<size_t>(width) - 1) + "…";
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    const bool cut = displayWidth(text) > width;
    const int room = cut ? width - 1 : width;
    icu::UnicodeString shown;
    int cols = 0;
    for (int32_t i = 0; i < u.length();) {
        UChar32 c = u.char32At(i);
        if (cols + charWidth(c) > room) break;
        cols += charWidth(c);
        shown.append(isControl(c) ? placeholder(c) : c);
        i += U16_LENGTH(c);
    }
    std::string out;
    shown.toUTF8String(out);
    if (cut) out += "…";
    return out + std::string(static_cast<size_t>(width - cols - (cut ? 1 : 0)), ' ');
}

std::string ScreenRenderer::visible(const std::string& text) {
    if (std::all_of(text.begin(), text.end(), [](char ch) { return ch == '\n' || (ch >= 0x20 && ch < 0x7f); }))
        return text;
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text), shown;
    for (int32_t i = 0; i < u.length();) {
        UChar32 c = u.char32At(i);
        shown.append(c != '\n' && isControl(c) ? placeholder(c) : c);
        i += U16_LENGTH(c);
    }
    std::string out;
    return shown.toUTF8String(out);
}

std::string ScreenRenderer::drawnOnOneLine(const std::string& text) { return visible(oneLine(text)); }

std::string ScreenRenderer::spokenTitle(View& v) {
    if (auto* b = dynamic_cast<Button*>(&v)) {
        if (!b->currentTitle().empty()) return b->currentTitle();
        if (!b->accessibilityLabel().empty()) return b->accessibilityLabel();
        return b->currentImage() ? b->currentImage()->name() : "";
    }
    if (auto* l = dynamic_cast<Label*>(&v); l && !l->text().empty()) return l->text();
    return v.accessibilityLabel();
}

std::vector<std::string> ScreenRenderer::renderView(View& view, int width) { return renderViewIn(view, width, nullptr); }

std::vector<std::string> ScreenRenderer::pictureOfView(View& view) {
    // The frame's inside is two columns narrower than the window.
    int columns = columnsFor(view.bounds().width()) - 2;
    if (Window* w = view.window(); w && w->bounds().width() > 0)
        columns = static_cast<int>(std::lround(view.bounds().width() / w->bounds().width() * (columnsFor(w->bounds().width()) - 2)));
    return renderViewIn(view, std::max(1, columns), nullptr);
}

std::vector<std::string> ScreenRenderer::renderController(ViewController& vc, int width) {
    Lines out;
    if (auto* tabs = dynamic_cast<TabBarController*>(&vc)) {
        if (auto* selected = tabs->selectedViewController()) out = renderController(*selected, width);
        std::string bar;
        int i = 0;
        for (auto* item : tabs->tabBar().items()) {
            std::string t = item->title();
            if (item->badgeValue()) t += " (" + *item->badgeValue() + ")";
            bar += (bar.empty() ? "" : " | ") + (i++ == tabs->selectedIndex() ? "*" + t + "*" : t);
        }
        out.push_back(std::string(static_cast<size_t>(width), '-'));
        out.push_back(centred(bar, width));
        return out;
    }
    if (auto* nav = dynamic_cast<NavigationController*>(&vc)) {
        ViewController* top = nav->topViewController();
        if (!nav->isNavigationBarHidden() && top) {
            NavigationItem& item = top->navigationItem();
            NavigationBar& bar = nav->navigationBar();
            if (!item.prompt().empty()) out.push_back(centred(item.prompt(), width));
            for (auto& l : titleBarLines(item, bar.backButtonTitle(), width)) out.push_back(l);
        }
        if (top)
            for (auto& l : renderController(*top, width)) out.push_back(l);
        if (!nav->isToolbarHidden()) {
            out.push_back(std::string(static_cast<size_t>(width), '-'));
            out.push_back(centred(barItemsText(nav->toolbar().items()), width));
        }
        return out;
    }
    if (auto* split = dynamic_cast<SplitViewController*>(&vc)) {
        std::vector<std::pair<Lines, int>> blocks;
        int masterWidth = std::max(10, width * 2 / 5);
        if (auto* m = split->masterViewController()) blocks.push_back({renderController(*m, masterWidth), masterWidth});
        if (auto* d = split->detailViewController())
            blocks.push_back({renderController(*d, width - masterWidth - 3), width - masterWidth - 3});
        return sideBySide(blocks);
    }
    return renderViewIn(*vc.view(), width, &vc);
}

void ScreenRenderer::setFrameColumns(int columns) { frameColumnsSet = columns <= 0 ? 0 : std::max(kNarrowestFrame, columns); }

int ScreenRenderer::frameColumns() { return frameColumnsSet; }

void ScreenRenderer::setColumnLimit(int columns) { columnLimit = columns <= 0 ? 0 : std::max(kNarrowestFrame, columns); }

std::string ScreenRenderer::render(Window& window) {
    window.updateDisplay();
    // The frame's two border columns count in the width asked for.
    const double points = std::max(1.0, window.bounds().width());
    int columns = frameColumnsSet;
    if (columns == 0 && columnLimit > 0 && std::lround(points / kPointsPerColumn) + 2 > columnLimit) columns = columnLimit;
    pointsPerColumn = columns > 0 ? points / (columns - 2) : kPointsPerColumn;
    int width = columnsFor(window.bounds().width());
    Lines screen;
    ViewController* shownController = window.rootViewController().get();
    // A full-screen modal screen covers what presents it; sheets are boxed below.
    std::vector<ViewController*> sheets;
    for (ViewController* p = shownController; p && p->presentedViewController();) {
        ViewController* next = p->presentedViewController();
        bool sheet = next->modalPresentationStyle() == ModalPresentationStyle::FormSheet ||
                     next->modalPresentationStyle() == ModalPresentationStyle::PageSheet;
        if (sheet && window.bounds().width() > 600)
            sheets.push_back(next);
        else
            shownController = next;
        p = next;
    }
    if (shownController)
        screen = renderController(*shownController, width - 2);
    else
        screen = renderChildren(window, width - 2, nullptr);
    Lines out;
    boxed(out, screen, width);
    for (auto* s : sheets) {
        Lines sheetLines = renderController(*s, width - 10);
        Lines box;
        boxed(box, sheetLines, width - 8);
        for (auto& l : box) out.push_back("    " + l);
    }
    for (auto& pop : PopoverController::visiblePopovers()) {
        if (!pop->contentViewController()) continue;
        int w = std::min(width - 4, columnsFor(pop->frame().width()));
        Lines box;
        boxed(box, renderController(*pop->contentViewController(), w - 2), w);
        out.push_back("  popover:");
        for (auto& l : box) out.push_back("  " + l);
    }
    // The frontmost sheet holds the screen; the others wait their turn.
    // Its box (its text wrapped to `w`, four columns of borders and
    // margins) is no wider than the frame's inside, so that a terminal
    // laying it over the frame's lower right shows it whole.
    if (auto sheet = ButtonSheet::frontmostSheet()) {
        int w = std::min(width - 6, 36);
        out.push_back(dynamic_cast<AlertView*>(sheet.get()) ? "  alert:" : "  action sheet:");
        for (auto& l : renderSheet(*sheet, w)) out.push_back("  " + l);
        if (size_t waiting = ButtonSheet::visibleSheets().size() - 1; waiting > 0)
            out.push_back("  (" + std::to_string(waiting) + (waiting == 1 ? " more alert waits)" : " more alerts wait)"));
    }
    std::string text;
    for (auto& l : out) {
        std::string line = l;
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line + "\n";
    }
    return text;
}

std::string ScreenRenderer::renderKeyWindow() {
    Window* w = Window::keyWindow();
    return w ? render(*w) : "(no window)\n";
}

}  // namespace platform
