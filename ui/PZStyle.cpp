/*
 * Supplies the application's look from one shared object: colours, fonts, images and the names of
 * interface files. Two postfixes steer it: stylePostfix_ goes into interface file names,
 * colorPostfix_ selects the colour table and the sort icon files. The constructor fills the colour
 * table and the kept images; other images are requested by a name built at each call from a type,
 * position, state or direction. Codes without an entry mostly come back as null, an empty string
 * or no value, so callers have to check. The preference setters store a value and then announce
 * the change.
 */
#include "ui/PZStyle.hpp"

#include "platform/Appearance.hpp"
#include "platform/Control.hpp"
#include "platform/Device.hpp"
#include "platform/ImageView.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/ViewController.hpp"
#include "shell/PZDevice.hpp"
#include "shell/PZPrefs.hpp"
#include "ui/PZInterfaceFiles.hpp"

namespace {

// The middle part of an icon's file name for a home list type. Several codes may share a word, as
// 1 and 4097 share "folder"; null means the type has no icon, and
// baseFilenameForDisplayListIconForType turns that into no name.
const char* homeWord(int type) {
    switch (type) {
        case 1: case 4097: return "folder";
        case 2: return "context";
        case 3: return "goal";
        case 4: case 13: return "startdate";
        case 5: case 6: return "duedate";
        case 7: return "repeat";
        case 8: return "length";
        case 9: return "priority";
        case 10: return "tag";
        case 11: return "status";
        case 12: return "star";
        case 14: return "alarm";
        case 15: return "location";
        case 16: return "timer";
        case 17: case 100: return "all";
        case 18: case 101: return "hotlist";
        case 19: case 102: case 4198: return "recent";
        case 20: case 103: return "setting";
        case 99: return "relative";
        case 104: return "addtask";
        case 105: return "importance";
        case 106: return "home";
        case 107: case 4196: return "notebook";
        case 117: return "search";
        case 200: return "subtask";
        default: return nullptr;
    }
}

const char* sortWord(int code) {
    // The position in the table is the sort code, so entries must not be moved or dropped. The two
    // nulls hold codes 17 and 18, which have no word, and keep "star" at 19 and "subtask" at 20.
    static const char* words[] = {"importance", "folder", "context", "goal", "startdate", "duedate", "repeat",
                                  "length", "priority", "tag", "status", "alpha", "added", "modified",
                                  "completed", "location", "distance", nullptr, nullptr, "star", "subtask"};
    // The limit follows the table's length, now 21 entries, so codes 0 to 20 pass. Appending a
    // word needs no change here.
    if (code < 0 || code >= int(sizeof(words) / sizeof(words[0]))) return nullptr;
    return words[code];
}

const char* fieldWord(int type) {
    // Fields 1 to 16 share the home lists' words.
    if (type >= 1 && type <= 16) return homeWord(type);
    // Outside 1 to 16 the codes part ways with homeWord: 17 is "distance" here but "all" there,
    // and 102 is the same word, "recent", that homeWord gives for 19, 102 and 4198.
    switch (type) {
        case 0: case 22: return "importance";
        case 17: return "distance";
        case 18: return "note";
        case 19: return "added";
        case 20: return "modified";
        case 21: return "completed";
        case 99: return "relativeDate";
        case 102: return "recent";
        case 200: return "subtask";
        case 201: return "parent";
        default: return nullptr;
    }
}

using platform::Color;
using platform::Font;
using platform::ImageRef;

// Red, green and blue are given as 0 to 255 and divided down to 0 to 1, so 94 becomes about 0.369.
// The alpha is already between 0 and 1 and is passed on as it is.
Color rgb255(int r, int g, int b, double a = 1.0) { return Color::rgba(r / 255.0, g / 255.0, b / 255.0, a); }

// The grouped-cell backgrounds: the eight normal ones, then the eight highlighted ones.
const char* const kCellBackgroundNames[16] = {
    "background_cell_top.png",
    "background_cell_middle.png",
    "background_cell_middle_shadow.png",
    "background_cell_bottom_no_shadow.png",
    "background_cell_bottom.png",
    "background_cell_only.png",
    "background_cell_only.png",
    "background_cell_only_no_shadow.png",
    "background_cell_top_highlighted.png",
    "background_cell_middle_highlighted.png",
    "background_cell_middle_shadow_highlighted.png",
    "background_cell_bottom_highlighted_no_shadow.png",
    "background_cell_bottom_highlighted.png",
    "background_cell_only_highlighted.png",
    "background_cell_only_highlighted.png",
    "background_cell_only_highlighted_no_shadow.png",
};

// Eight positions, half of the sixteen kept backgrounds. Adding 8 for the highlighted half
// therefore ends at 15 at most, inside the array.
bool validPosition(int position) { return position >= 0 && position <= 7; }

// Lets a null image through as null, so a failed load can be handed straight in.
ImageRef stretchable(const ImageRef& image, int leftCap, int topCap) {
    return image ? image->stretchableImageWithLeftCapWidth(leftCap, topCap) : nullptr;
}

// Only the first "%@" is replaced, by plain text substitution; a format without one comes back
// unchanged. "HomeTopCell%@" with "S1" gives "HomeTopCellS1".
std::string replacePlaceholder(const char* format, const std::string& value) {
    std::string text(format);
    auto at = text.find("%@");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

}  // namespace

// Created at the first call and never deleted, so the reference stays valid until the program
// ends, even while other static objects are being destroyed.
PZStyle& PZStyle::pzStyle() {
    static PZStyle* style = new PZStyle();
    return *style;
}

// The postfixes are set apart from each other: interface files are those of "S1" while the colours
// are those of "S2". Everything called from here runs while pzStyle() is still initialising its
// static pointer, so none of it may call pzStyle() again: re-entering that initialisation is
// undefined.
PZStyle::PZStyle() : stylePostfix_("S1"), colorPostfix_("S2") {
    setColorsForStyle(colorPostfix_);
    loadImages();
    PZInterfaceFiles::registerInterfaceFiles(stylePostfix_);
}

bool PZStyle::isTablet() { return platform::Device::userInterfaceIdiom() == platform::InterfaceIdiom::Pad; }

// Positions 4 and 6 get a shadow of 5; other values, including those outside 0 to 7, get 0.
float PZStyle::shadowForPosition(int position) { return position == 4 || position == 6 ? 5.0f : 0.0f; }

// --- colours ---------------------------------------------------------------------------------------

PZStyle::Colors PZStyle::colorsS2() {
    // The complete table. colorsS1 starts from a copy of it, so a colour changed here changes in
    // "S1" too, unless colorsS1 sets that colour itself.
    Colors c;
    const Color barBlue = Color::rgba(0.655, 0.725, 0.886);
    c.baseBackground = Color::pattern("background_tile.png");
    c.solidBackground = Color::rgba(0.741, 0.784, 0.784);
    c.popoverBackground = Color::rgba(0.961, 0.957, 0.949);
    c.standardText = rgb255(94, 92, 83);
    c.cellBackground = rgb255(245, 244, 242);
    c.cellHighlight = Color::rgba(0.95, 0.966, 1);
    c.taskCellTitleOverlay = rgb255(197, 202, 202, 0.65);
    c.sortBarBackground = Color::rgba(0.141, 0.227, 0.376);
    c.sortBarText = Color::whiteColor();
    c.tableFooterText = Color::whiteColor();
    c.tableDividerBackground = Color::rgba(0.749, 0.749, 0.702);
    c.tableDividerBackgroundHighlighted = Color::rgba(0.267, 0.267, 0.267);
    c.tableDividerText = Color::rgba(0.267, 0.267, 0.267);
    c.tableDividerTextHighlighted = Color::whiteColor();
    c.navigationBarTintPhone = barBlue;
    c.navigationBarTintPad = barBlue;
    c.detailListCellSeparator = Color::rgba(0.843137, 0.835294, 0.811764);
    c.iPadGroupNavigatorText = Color::hsba(0, 0, 0, 1);
    c.iPadGroupNavigatorButtonSeparator = Color::hsba(0.29166, 0.02, 0.74, 1);
    c.iPadGroupNavigatorPopoverSeparator = Color::hsba(0.292, 0.02, 0.7, 1);
    c.navigationBarTitleText = Color::rgba(0, 0.167, 0.548);
    c.navigationBarTitleTextShadow = rgb255(252, 254, 254, 0.75);
    c.tableHeaderText = Color::whiteColor();
    // Hue, saturation and brightness are all fractions from 0 to 1. These three are written as
    // parts of 255, so the hue is about 0.525 of the way round the circle.
    c.tabBarTint = Color::hsba(134 / 255.0, 43 / 255.0, 71 / 255.0, 1);
    c.iPadListNavigationBarTint = barBlue;
    c.iPadDetailNavigationBarTint = barBlue;
    c.listSeparatorHomeLight = Color::hsba(0.11111, 0.03, 0.87, 1);
    c.iPadGroupNavigatorBackground = Color::rgba(0.811, 0.841, 0.902);
    c.taskDetailViewNoteText = Color::hsba(0.11944, 0.04, 0.65, 1);
    c.pickerLabelText = rgb255(76, 74, 65);
    // The table footer and header shadows and the task title background stay none.
    return c;
}

PZStyle::Colors PZStyle::colorsS1() {
    // "S1" differs from "S2" only in these colours.
    Colors c = colorsS2();
    // Has to be cleared explicitly: the copy brought the popover colour of "S2" with it.
    c.popoverBackground = std::nullopt;
    c.cellBackground = rgb255(238, 237, 235);
    c.cellHighlight = Color::rgba(0.89, 0.894, 0.89);
    c.sortBarBackground = Color::rgba(0.784, 0.784, 0.741);
    c.sortBarText = Color::rgba(0.33, 0.329, 0.302);
    c.tableDividerBackgroundHighlighted = Color::rgba(0.943, 0.944, 0.868);
    c.navigationBarTintPhone = rgb255(189, 200, 200);
    c.navigationBarTintPad = rgb255(179, 190, 190);
    c.iPadGroupNavigatorPopoverSeparator = Color::hsba(0.33333, 0.02, 0.78, 1);
    c.navigationBarTitleText = rgb255(84, 95, 97);
    c.navigationBarTitleTextShadow = rgb255(252, 254, 254, 0.6);
    c.iPadListNavigationBarTint = Color::rgba(0.702, 0.745, 0.753);
    c.iPadDetailNavigationBarTint = Color::rgba(0.796, 0.824, 0.824);
    c.iPadGroupNavigatorBackground = Color::hsba(0.45833, 0.02, 0.84, 1);
    return c;
}

// Any other name leaves the present colours as they are. Only the colour table changes here:
// colorPostfix_, which highlightMaskColor and the sort icon names read, is not touched.
void PZStyle::setColorsForStyle(const std::string& name) {
    if (name == "S1")
        colors_ = colorsS1();
    else if (name == "S2")
        colors_ = colorsS2();
}

// The result refers into colors_, so a reference that is kept shows the new tint after
// setColorsForStyle has replaced the table.
const platform::OptionalColor& PZStyle::navigationBarTintColor() const {
    return isTablet() ? colors_.navigationBarTintPad : colors_.navigationBarTintPhone;
}

// Depends on colorPostfix_ itself, not on the colour table; any postfix but the two known ones
// gives no colour.
platform::OptionalColor PZStyle::highlightMaskColor() const {
    if (colorPostfix_ == "S1") return Color::black();
    if (colorPostfix_ == "S2") return Color::darkGray();
    return std::nullopt;
}

Color PZStyle::taskTextColorForPart(int part, bool emphasis) const {
    // Part 0 has its own dark tone, parts 1 to 3 are gray, and any other value, negative ones
    // included, falls through to black.
    if (part == 0) return Color::rgba(0.294, 0.29, 0.255);
    if (part >= 1 && part <= 3) return Color::gray();
    return Color::black();
}

Color PZStyle::taskTextHighlightColorForPart(int part, bool emphasis) const { return Color::whiteColor(); }

// --- fonts ---------------------------------------------------------------------------------------------

Font PZStyle::pzTableViewCellFontForCellPart(int part) const {
    // Parts 0 and 1 are set in 16 points, all others in 12.
    return Font::withName("ArialMT", part == 0 || part == 1 ? 16 : 12);
}
Font PZStyle::tableFooterFont() const { return Font::withName("Arial-BoldMT", 12); }
Font PZStyle::badgeTextFont() const { return Font::withName("Arial-BoldMT", 11); }
Font PZStyle::titleBarFont() const { return Font::withName("HelveticaNeue-Bold", 17.2); }
Font PZStyle::noteTitleFont() const { return Font::withName("ArialMT", 16); }
Font PZStyle::tableHeaderFont() const { return Font::withName("Arial-BoldMT", 12); }
Font PZStyle::pickerLabelFont() const { return Font::withName("Arial-BoldMT", 15); }
Font PZStyle::segmentedButtonTextFont() const { return Font::withName("ArialMT", 14); }
Font PZStyle::filterSegmentButtonFont() const { return Font::withName("ArialMT", 9); }
Font PZStyle::groupPopoverTitleFont() const { return Font::withName("ArialMT", 12); }

Font PZStyle::taskDetailTextFontForCellPart(int part) const {
    // Part 0 drops from 18 to 16 points when multiline titles are on. The preference is read at
    // each call, so a font fetched earlier keeps its old size and must be asked for again after a
    // change.
    if (part == 0) return Font::withName("Arial-BoldMT", PZPrefs::multiline() ? 16 : 18);
    return Font::withName("ArialMT", 12);
}

Font PZStyle::taskDetailViewTextFontForCellPart(int part) const {
    // Read at each call as well: bigger fonts add 2 points to every part, 13 to 15 for part 0 and
    // 12 to 14 for the rest.
    const bool bigger = PZPrefs::biggerFonts();
    if (part == 0) return Font::withName("Arial-BoldMT", bigger ? 15 : 13);
    return Font::withName("ArialMT", bigger ? 14 : 12);
}

// --- bar appearance ---------------------------------------------------------------------------------------

void PZStyle::setBarColors() {
    using platform::Appearance;
    using platform::AppearanceKind;
    // One set of attributes, built from the present colours, serves all four registrations below.
    // After a change of the colour table this method has to run again for the bars to be given the
    // new values.
    const platform::TextAttributes title{navigationBarTitleTextColor(), navigationBarTitleTextShadowColor(),
                                         navigationBarTitleShadowOffset()};
    Appearance::setTitleTextAttributes(AppearanceKind::BarButtonItem, AppearanceKind::NavigationBar, title,
                                       platform::ControlStateNormal);
    Appearance::setTitleTextAttributes(AppearanceKind::BarButtonItem, AppearanceKind::Toolbar, title,
                                       platform::ControlStateNormal);
    Appearance::setTitleTextAttributes(AppearanceKind::SegmentedControl, AppearanceKind::Toolbar, title,
                                       platform::ControlStateNormal);
    Appearance::setTitleTextAttributes(AppearanceKind::NavigationBar, AppearanceKind::Any, title);
    // Tints are registered only while systemVersion() is below 70000; from that value on, the
    // title attributes above are all that is set.
    if (PZDevice::systemVersion() < 70000) {
        const platform::OptionalColor& tint = navigationBarTintColor();
        Appearance::setTintColor(AppearanceKind::SegmentedControl, AppearanceKind::Toolbar, tint);
        Appearance::setTintColor(AppearanceKind::NavigationBar, AppearanceKind::Any, tint);
        Appearance::setTintColor(AppearanceKind::Toolbar, AppearanceKind::Any, tint);
    }
}

// --- display preferences --------------------------------------------------------------------------------------

namespace {
// The notification carries no value: an observer has to read the preferences itself. The setters
// therefore store first and post afterwards, so that it finds the new value. They post even when
// the value stored equals the old one.
void styleChanged() { platform::NotificationCenter::defaultCenter().post(PZStyleChangedNotification); }
}  // namespace

void PZStyle::setShowMoreDetails(bool v) {
    PZPrefs::setmoreDetails(v);
    styleChanged();
}
void PZStyle::setBiggerFontsStyle(bool v) {
    PZPrefs::setbiggerFonts(v);
    styleChanged();
}
void PZStyle::setWideLists(bool v) {
    PZPrefs::setWideLists(v);
    styleChanged();
}
void PZStyle::setDualBadges(bool v) {
    PZPrefs::setdualBadges(v);
    styleChanged();
}
void PZStyle::setMultiLineTitles(bool v) {
    PZPrefs::setMultiline(v);
    styleChanged();
}
void PZStyle::setUseDividers(bool v) {
    PZPrefs::setUseDividers(v);
    styleChanged();
}

// --- images kept by the theme ---------------------------------------------------------------------------------

void PZStyle::loadImages() {
    // The kind of device is asked once, here. The detail cell images are loaded with its prefix
    // and kept, unlike images such as the badge, which choose by device at each call.
    const std::string prefix = isTablet() ? "ipad_task_detail_cell_" : "iphone_task_detail_cell_";
    auto cellImage = [&](const char* name) { return platform::Image::imageNamed(prefix + name + ".png"); };
    priorityNegative_ = cellImage("priority_negative");
    priorityLow_ = cellImage("priority_low");
    priorityMedium_ = cellImage("priority_medium");
    priorityHigh_ = cellImage("priority_high");
    priorityTop_ = cellImage("priority_top");
    checkboxUnchecked_ = cellImage("checkbox_unchecked");
    checkboxUncheckedHighlighted_ = cellImage("checkbox_unchecked_highlighted");
    checkboxRepeat_ = cellImage("checkbox_repeat");
    checkboxRepeatHighlighted_ = cellImage("checkbox_repeat_highlighted");
    checkboxChecked_ = cellImage("checkbox_checked");
    checkboxCheckedHighlighted_ = cellImage("checkbox_checked_highlighted");
    starOff_ = cellImage("star_off");
    starOffHighlighted_ = cellImage("star_off_highlighted");
    starOn_ = cellImage("star_on");
    starOnHighlighted_ = cellImage("star_on_highlighted");

    // The end pieces are given a left cap of 5 and the middle piece a cap of 1; the top cap is 0
    // for all of them. A piece whose image does not load is kept as null.
    auto piece = [](const char* name, int leftCap) {
        return stretchable(platform::Image::imageNamed(name), leftCap, 0);
    };
    segmentedButtonLeft_ = piece("segmented_button_left.png", 5);
    segmentedButtonLeftHighlighted_ = piece("segmented_button_left_highlighted.png", 5);
    segmentedButtonMiddle_ = piece("segmented_button_middle.png", 1);
    segmentedButtonMiddleHighlighted_ = piece("segmented_button_middle_highlighted.png", 1);
    segmentedButtonRight_ = piece("segmented_button_right.png", 5);
    segmentedButtonRightHighlighted_ = piece("segmented_button_right_highlighted.png", 5);

    // Slots 0 to 7 hold the normal images and 8 to 15 the highlighted ones, so i % 8 is the
    // position in either half.
    for (size_t i = 0; i < 16; ++i) {
        // Positions 5 and 6 show one and the same image.
        if (i % 8 == 6) {
            // Slots 6 and 14 reuse the image of the slot before, which is already filled because
            // the loop runs upwards. The names listed for these two slots are not read.
            cellBackgroundImages_[i] = cellBackgroundImages_[i - 1];
            continue;
        }
        // The bottom images (position 4) keep a taller top cap.
        const int topCap = i % 8 == 4 ? 14 : 9;
        cellBackgroundImages_[i] = stretchable(platform::Image::imageNamed(kCellBackgroundNames[i]), 22, topCap);
    }
}

// --- cell backgrounds ----------------------------------------------------------------------------------------------

std::shared_ptr<platform::ImageView> PZStyle::cellBackgroundImageViewForPosition(int position,
                                                                                 bool highlighted) const {
    if (!validPosition(position)) return nullptr;
    // Adding 8 selects the highlighted half: position 3 highlighted reads slot 11, the highlighted
    // bottom image without shadow. Each call makes a new view, since a view can sit in only one
    // cell, while the image is shared.
    return std::make_shared<platform::ImageView>(cellBackgroundImages_[static_cast<size_t>(position + (highlighted ? 8 : 0))]);
}

std::string PZStyle::twoToneCellBackgroundNIBName(int position, bool highlighted) {
    // Positions 1 and 2, 3 and 4, and 5 to 7 share a file. Position 4 highlighted gives
    // "CellBackgroundBottomHighlighted"; a position outside 0 to 7 gives an empty name, which
    // twoToneCellBackgroundImageViewForPosition answers with null.
    static const char* const names[8] = {"CellBackgroundTop",    "CellBackgroundMiddle", "CellBackgroundMiddle",
                                         "CellBackgroundBottom", "CellBackgroundBottom", "CellBackgroundOnly",
                                         "CellBackgroundOnly",   "CellBackgroundOnly"};
    if (!validPosition(position)) return std::string();
    return std::string(names[position]) + (highlighted ? "Highlighted" : "");
}

std::shared_ptr<platform::View> PZStyle::twoToneCellBackgroundImageViewForPosition(int position,
                                                                                   bool highlighted) const {
    const std::string name = twoToneCellBackgroundNIBName(position, highlighted);
    if (name.empty()) return nullptr;
    // Loaded afresh at each call, so nothing is kept here between cells.
    auto objects = platform::InterfaceFile::load(name, nullptr);
    if (objects.empty()) return nullptr;
    // Only the first object of the file counts, and the result is null if that object is not a
    // view.
    return std::dynamic_pointer_cast<platform::View>(objects.front());
}

// --- other images ----------------------------------------------------------------------------------------------------

ImageRef PZStyle::cornerImageForPriority(int priority) const {
    // Priorities run from -1 to 3; any other value has no corner image.
    switch (priority) {
        case -1: return priorityNegative_;
        case 0: return priorityLow_;
        case 1: return priorityMedium_;
        case 2: return priorityHigh_;
        case 3: return priorityTop_;
        default: return nullptr;
    }
}

ImageRef PZStyle::badgeBackgroundImage() const {
    return platform::Image::imageNamed(isTablet() ? "background_light_badge.png" : "background_badge.png");
}
ImageRef PZStyle::badgeBackgroundImageDimmed() const { return platform::Image::imageNamed("background_badge_dim.png"); }
ImageRef PZStyle::badgeHiddenBackgroundImage() const {
    return platform::Image::imageNamed("background_badge_hidden.png");
}

ImageRef PZStyle::backgroundImageForAddButton() const {
    auto image = platform::Image::imageNamed("add_tab_button.png");
    // The caps can be applied only to an image that was found, so a missing file ends here with
    // null.
    if (!image) return nullptr;
    return image->resizableImageWithCapInsets(platform::EdgeInsets{22, 9, 22, 9});
}

ImageRef PZStyle::tabBarTasksIcon() const { return platform::Image::imageNamed("icon_tabbar_tasks.png"); }
ImageRef PZStyle::tabBarNoteBookIcon() const { return platform::Image::imageNamed("icon_tabbar_notebook.png"); }
ImageRef PZStyle::tabBarSettingsIcon() const { return platform::Image::imageNamed("icon_tabbar_settings.png"); }

std::string PZStyle::iconNameForNotebookSortButton(int sortType, bool dim, bool ascending) {
    static const char* const words[4] = {"_alpha", "_folder", "_added", "_modified"};
    std::string name = "icon_sort";
    // A sort type outside 0 to 3 only drops the word and still yields a name. Type 3, dimmed and
    // descending, gives "icon_sort_modified_descending_dim.png"; type 9, neither dimmed nor
    // descending, gives "icon_sort_ascending.png".
    if (sortType >= 0 && sortType < 4) name += words[sortType];
    name += ascending ? "_ascending" : "_descending";
    if (dim) name += "_dim";
    return name + ".png";
}

ImageRef PZStyle::iconForNotebookSortButton(int sortType, bool dim, bool ascending) const {
    return platform::Image::imageNamed(iconNameForNotebookSortButton(sortType, dim, ascending));
}

ImageRef PZStyle::switchImageForType(int type) const {
    // The type is the index into this table, so the order is fixed. Type 5, for example, gives
    // "switch_slider_thumb_pressed.png".
    static const char* const formats[8] = {
        "%@_internationa_off.png", "%@internationa__on.png", "%@_off.png",   "%@_on.png",
        "%@_thumb.png",            "%@_thumb_pressed.png",   "%@_track.png", "%@_track_pressed.png",
    };
    if (type < 0 || type > 7) return nullptr;
    return platform::Image::imageNamed(replacePlaceholder(formats[type], "switch_slider"));
}

std::string PZStyle::segmentedButtonNameForPosition(int position, unsigned state) {
    static const char* const positions[3] = {"_left", "_middle", "_right"};
    if (position < 0 || position > 2) return std::string();
    std::string statePart;
    // Selected and highlighted share one file. The states are compared whole, so a combination of
    // several falls through to the plain name: position 2 selected gives
    // "segmented_button_right_highlighted.png", position 2 normal "segmented_button_right.png".
    if (state == platform::ControlStateHighlighted || state == platform::ControlStateSelected)
        statePart = "_highlighted";
    else if (state == platform::ControlStateDisabled)
        statePart = "_disabled";
    return std::string("segmented_button") + positions[position] + statePart + ".png";
}

ImageRef PZStyle::segmentedButtonForPosition(int position, unsigned state) const {
    const std::string name = segmentedButtonNameForPosition(position, state);
    if (name.empty()) return nullptr;
    ImageRef image = platform::Image::imageNamed(name);
    // A state without an image of its own shows the normal one for the same position. If that is
    // missing too, stretchable passes the null on.
    if (!image) image = platform::Image::imageNamed(segmentedButtonNameForPosition(position, platform::ControlStateNormal));
    return stretchable(image, 4, 0);
}

// --- list icons ---------------------------------------------------------------------------------------------------------

std::optional<std::string> PZStyle::baseFilenameForDisplayListIconForType(int type, int area) const {
    const char* word = nullptr;
    std::string prefix;
    // The area selects both the word table and the prefix, so one type can mean different things:
    // 12 is "icon_home_star" in area 0, "icon_added" in area 2 and "icon_task_metadata_star" in
    // area 4. Area 3 and unknown areas use the home words with the bare prefix.
    switch (area) {
        case 0: word = homeWord(type); prefix = "icon_home_"; break;
        case 1: word = homeWord(type); prefix = "icon_add_"; break;
        case 2: word = sortWord(type); prefix = "icon_"; break;
        case 4: word = fieldWord(type); prefix = "icon_task_metadata_"; break;
        default: word = homeWord(type); prefix = "icon_"; break;
    }
    // A type without a word must yield no name at all; the prefix alone would look like a usable
    // file name to the callers.
    if (!word) return std::nullopt;
    return prefix + word;
}

std::string PZStyle::displayListIconNameForType(int type, int area) const {
    auto base = baseFilenameForDisplayListIconForType(type, area);
    // An empty string stands for a type without an icon.
    return base ? *base + ".png" : std::string();
}

// The suffix brings both the variant and the extension, so the plain, highlighted and dimmed icons
// differ only in what they pass here. A variant that cannot be loaded is not replaced by the plain
// icon.
ImageRef PZStyle::iconWithSuffix(int type, int area, const char* suffix) const {
    auto base = baseFilenameForDisplayListIconForType(type, area);
    if (!base || base->empty()) return nullptr;
    return platform::Image::imageNamed(*base + suffix);
}

ImageRef PZStyle::displayListIconForType(int type, int area) const { return iconWithSuffix(type, area, ".png"); }
ImageRef PZStyle::displayListIconHighlightedForType(int type, int area) const {
    return iconWithSuffix(type, area, "_highlighted.png");
}
ImageRef PZStyle::displayListIconDimmedForType(int type, int area) const {
    return iconWithSuffix(type, area, "_dim.png");
}

std::shared_ptr<platform::ImageView> PZStyle::displayListIconImageViewForType(int type, int area) const {
    auto base = baseFilenameForDisplayListIconForType(type, area);
    // Checked before the view is made, so a type without an icon gives null and not an empty view.
    // Once there is a name the view is made, whether or not its images load.
    if (!base || base->empty()) return nullptr;
    return std::make_shared<platform::ImageView>(displayListIconForType(type, area),
                                                 displayListIconHighlightedForType(type, area));
}

std::string PZStyle::fileNameForType(int type) const {
    auto base = baseFilenameForDisplayListIconForType(type, 1);
    if (!base) return std::string();
    return *base + (platform::Device::screenScale() == 2.0 ? "@2x.png" : ".png");
}

PZStyle::Size PZStyle::sizeOfIconForType(int type) const {
    // Measures the same area 1 icon that fileNameForType names; a default Size is returned when
    // there is none.
    ImageRef icon = displayListIconForType(type, 1);
    if (!icon) return Size{};
    return Size{static_cast<float>(icon->size().width), static_cast<float>(icon->size().height)};
}

// --- sort icons -------------------------------------------------------------------------------------------------------------

ImageRef PZStyle::spritePiece(const std::string& sprite, platform::Rect points) const {
    ImageRef image = platform::Image::imageNamed(sprite);
    if (!image) return nullptr;
    const double scale = platform::Device::screenScale();
    // Callers give the rectangle in points, while cropping works in pixels. At scale 2 the piece
    // (40, 0, 20, 13) is cut at (80, 0, 40, 26); the scale is handed on with it, so that it
    // measures 20 by 13 points again.
    const platform::Rect pixels(points.x() * scale, points.y() * scale, points.width() * scale,
                                points.height() * scale);
    return image->imageByCropping(pixels, scale);
}

ImageRef PZStyle::sortIconForSortType(int code) const {
    // The icons lie in one row, 20 points wide and 13 high, in order of sort code: code 3 starts
    // at x 60.
    return spritePiece("main_icons" + colorPostfix_ + ".png", platform::Rect(code * 20.0, 0, 20, 13));
}

ImageRef PZStyle::sortBaseIconForDirection(int direction) const {
    // Only -1 means ascending; every other direction, 0 included, gets the descending base.
    // PZSortButton lays the icon from sortIconForSortType over this image.
    return platform::Image::imageNamed(
        replacePlaceholder(direction == -1 ? "icon_base_sort_ascending%@.png" : "icon_base_sort_descending%@.png",
                           colorPostfix_));
}

platform::Point PZStyle::sortButtonPieceOrigin(int code, int direction) {
    // The sheet has two halves, each 99 points wide for three states of 33: ascending on the left,
    // descending on the right.
    const double x = direction == -1 ? 0 : 99;
    double y = 0;
    // Rows are 15 points high. Codes 1, 12 and 13 have the rows at 15, 30 and 45; all other codes
    // use the top row.
    if (code == 13)
        y = 45;
    else if (code == 12)
        y = 30;
    else if (code == 1)
        y = 15;
    return {x, y};
}

void PZStyle::setButtonIcon(platform::Button& button, int code, int direction) const {
    const std::string sprite = "icon_sort_buttons" + colorPostfix_ + ".png";
    const platform::Point origin = sortButtonPieceOrigin(code, direction);
    const unsigned states[3] = {platform::ControlStateNormal, platform::ControlStateHighlighted,
                                platform::ControlStateSelected};
    // The states lie side by side in the order of the array above. Code 12 with direction 1 starts
    // at (99, 30), so its normal, highlighted and selected pieces are cut at x 99, 132 and 165. If
    // the sheet does not load, all three images are set to null.
    for (int i = 0; i < 3; ++i)
        button.setImage(spritePiece(sprite, platform::Rect(origin.x + 33.0 * i, origin.y, 33, 15)), states[i]);
}

// --- interface files ---------------------------------------------------------------------------------------------------------

std::string PZStyle::nibName(const char* phoneFormat, const char* tabletFormat) const {
    return replacePlaceholder(tabletFormat && isTablet() ? tabletFormat : phoneFormat, stylePostfix_);
}

std::string PZStyle::homeTopCellNIBName() const { return nibName("HomeTopCell%@"); }
std::string PZStyle::homeHeaderCellNIBName() const { return nibName("HomeSortByHeaderCell%@"); }
std::string PZStyle::homeHeaderButtonsCellNIBName() const { return nibName("HomeSortBySegmentedCell%@"); }
std::string PZStyle::homeSubGroupCellNIBName() const { return nibName("HomeSubGroupCell%@"); }
std::string PZStyle::homeSubGroupHelpCellNIBName() const { return nibName("HomeSubGroupHelpCell%@"); }
// The tablet name is written out in full because it cannot be derived from the phone name: some
// files use "iPad", others "_iPad".
std::string PZStyle::taskListNIBName() const { return nibName("TodoList%@", "TodoListiPad%@"); }
std::string PZStyle::taskListTableCellNIBName() const {
    return nibName("TaskDetailTableCell%@", "TaskDetailTableCelliPad%@");
}
std::string PZStyle::pzTableViewCellNIBName() const { return nibName("PZTableViewCell%@"); }
std::string PZStyle::pzTableViewEditableCellNIBName() const { return nibName("PZTableViewEditableCell%@"); }
std::string PZStyle::pzTableViewSwitchCellNIBName() const { return nibName("PZTableViewSwitchCell%@"); }
std::string PZStyle::pzTableViewSwitchSubtitleCellNIBName() const {
    return nibName("PZTableViewSwitchSubtitleCell%@");
}
std::string PZStyle::pzTableViewDeletableCellNIBName() const { return nibName("PZTableViewDeletableCell%@"); }
std::string PZStyle::pzTableViewMovableCellNIBName() const { return nibName("PZTableViewMovableCell%@"); }
std::string PZStyle::pzTableViewBadgedCellNIBName() const { return nibName("PZTableViewBadgedCell%@"); }
std::string PZStyle::pzTableViewSortableCellNIBName() const { return nibName("PZTableViewSortableCell%@"); }
std::string PZStyle::pzTaskDetailViewNIBName() const { return nibName("TaskDetailView%@", "TaskDetailView_iPad%@"); }
std::string PZStyle::pzTimeEditorNIBName() const {
    return nibName("TaskDetailTimeFieldEditor%@", "TaskDetailTimeFieldEditor_iPad%@");
}
std::string PZStyle::pzTimerEditorNIBName() const {
    return nibName("TaskDetailTimerFieldEditor%@", "TaskDetailTimerFieldEditor_iPad%@");
}
std::string PZStyle::pzDateEditorNIBName() const {
    return nibName("TaskDetailDateFieldEditor%@", "TaskDetailDateFieldEditor_iPad%@");
}
std::string PZStyle::pzRepeatSelectorNIBName() const {
    return nibName("TaskDetailRepeatSelector%@", "TaskDetailRepeatSelector_iPad%@");
}
std::string PZStyle::pzAddGroupNIBName() const { return nibName("AddGroup%@", "AddGroup_iPad%@"); }
// The filter view and its cells have a single format each, so phone and tablet load the same
// files.
std::string PZStyle::taskListFilterViewNIBName() const { return nibName("FilterView%@"); }
std::string PZStyle::taskListFilterGroupCellNIBName() const { return nibName("FilterGroupCell%@"); }
std::string PZStyle::taskListFilterGroupSubcellNIBName() const { return nibName("FilterGroupSubcell%@"); }
std::string PZStyle::taskListFilterSegmentedCellNIBName() const { return nibName("FilterSegmentedCell%@"); }
std::string PZStyle::quickAddTaskNIBName() const { return nibName("QuickAddTask%@", "QuickAddTask_iPad%@"); }
std::string PZStyle::quickAddNotebookPageNIBName() const {
    return nibName("QuickAddNotebookPage%@", "QuickAddNotebookPage_iPad%@");
}
std::string PZStyle::notebookListNIBName() const { return nibName("NotebookListView%@", "NotebookListViewiPad%@"); }
std::string PZStyle::notebookDetailNIBName() const {
    return nibName("NotebookDetailView%@", "NotebookDetailViewiPad%@");
}
std::string PZStyle::settingsWebviewNIBName() const { return nibName("WebsiteView%@", "WebsiteView_iPad%@"); }
