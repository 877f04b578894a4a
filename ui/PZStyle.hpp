#pragma once
// The theme: the one place that decides the look of every screen. Colours
// (two colour styles, "S2" in force), fonts, the bar appearance installed at
// start-up, the images the theme keeps, the list icons by list or field type
// and screen area, the sort-icon sprites, the grouped-cell backgrounds by
// cell position and the names of the interface files.
//
// Screen areas of the list icons: 0 the home lists, 1 the add icons (also the
// task's HTML form), 2 the sort fields, 3 the group pickers, 4 the task detail
// metadata.
//
// Cell positions (0-7): 0 top, 1 middle, 2 middle with shadow, 3 bottom
// without shadow, 4 bottom, 5 and 6 single, 7 single without shadow.
// Positions 4 and 6 carry a 5-point drop shadow at their bottom edge.
//
// One theme per process, made on first use and never freed. A missing bundle
// image is no image (null); callers show none.

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/Color.hpp"
#include "platform/Font.hpp"
#include "platform/Geometry.hpp"
#include "platform/Image.hpp"

namespace platform {
class Button;
class ImageView;
class View;
}  // namespace platform

// Posted (no object, no user-info) by the theme's display-preference setters.
inline constexpr const char* PZStyleChangedNotification = "PZStyleChangedNotification";

enum PZCellPosition : int {
    PZCellPositionTop = 0,
    PZCellPositionMiddle = 1,
    PZCellPositionMiddleShadow = 2,
    PZCellPositionBottomNoShadow = 3,
    PZCellPositionBottom = 4,
    PZCellPositionSingle = 5,
    PZCellPositionSingleShadow = 6,
    PZCellPositionSingleNoShadow = 7,
};

class PZStyle {
public:
    struct Size {
        float width = 0;
        float height = 0;
        bool operator==(const Size&) const = default;
    };

    static PZStyle& pzStyle();

    // The device counts as a tablet when it reports the pad idiom; a device
    // that reports no idiom counts as a phone.
    static bool isTablet();
    // The drop shadow at the bottom of a cell in `position`: 5 for 4 and 6, else 0.
    static float shadowForPosition(int position);

    // --- postfixes --------------------------------------------------------------
    // Suffix of the interface-file names ("S1").
    const std::string& stylePostfix() const { return stylePostfix_; }
    void setStylePostfix(std::string v) { stylePostfix_ = std::move(v); }
    // The colour style in force and suffix of the sprite-image names ("S2").
    const std::string& colorPostfix() const { return colorPostfix_; }
    void setColorPostfix(std::string v) { colorPostfix_ = std::move(v); }

    // --- colours ----------------------------------------------------------------
    // Fills every colour from the colour style "S1" or "S2"; any other name changes nothing.
    void setColorsForStyle(const std::string& name);

    const platform::OptionalColor& baseBackgroundColor() const { return colors_.baseBackground; }
    const platform::OptionalColor& solidBackgroundColor() const { return colors_.solidBackground; }
    const platform::OptionalColor& popoverBackgroundColor() const { return colors_.popoverBackground; }
    const platform::OptionalColor& standardTextColor() const { return colors_.standardText; }
    const platform::OptionalColor& cellBackgroundColor() const { return colors_.cellBackground; }
    const platform::OptionalColor& cellHighlightColor() const { return colors_.cellHighlight; }
    const platform::OptionalColor& taskCellTitleOverlayColor() const { return colors_.taskCellTitleOverlay; }
    const platform::OptionalColor& sortBarBackgroundColor() const { return colors_.sortBarBackground; }
    const platform::OptionalColor& sortBarTextColor() const { return colors_.sortBarText; }
    const platform::OptionalColor& tableFooterTextColor() const { return colors_.tableFooterText; }
    const platform::OptionalColor& tableFooterShadowColor() const { return colors_.tableFooterShadow; }
    const platform::OptionalColor& tableDividerBackgroundColor() const { return colors_.tableDividerBackground; }
    const platform::OptionalColor& tableDividerBackgroundHighlightedColor() const {
        return colors_.tableDividerBackgroundHighlighted;
    }
    const platform::OptionalColor& tableDividerTextColor() const { return colors_.tableDividerText; }
    const platform::OptionalColor& tableDividerTextHighlightedColor() const {
        return colors_.tableDividerTextHighlighted;
    }
    // The tablet value on a tablet, else the phone value.
    const platform::OptionalColor& navigationBarTintColor() const;
    const platform::OptionalColor& detailListCellSeparatorColor() const { return colors_.detailListCellSeparator; }
    const platform::OptionalColor& iPadGroupNavigatorTextColor() const { return colors_.iPadGroupNavigatorText; }
    const platform::OptionalColor& iPadGroupNavigatorButtonSeparatorColor() const {
        return colors_.iPadGroupNavigatorButtonSeparator;
    }
    const platform::OptionalColor& iPadGroupNavigatorPopoverSeparatorColor() const {
        return colors_.iPadGroupNavigatorPopoverSeparator;
    }
    const platform::OptionalColor& navigationBarTitleTextColor() const { return colors_.navigationBarTitleText; }
    const platform::OptionalColor& navigationBarTitleTextShadowColor() const {
        return colors_.navigationBarTitleTextShadow;
    }
    const platform::OptionalColor& tableHeaderTextColor() const { return colors_.tableHeaderText; }
    const platform::OptionalColor& tableHeaderShadowColor() const { return colors_.tableHeaderShadow; }
    const platform::OptionalColor& tabBarTintColor() const { return colors_.tabBarTint; }
    const platform::OptionalColor& iPadListNavigationBarTintColor() const {
        return colors_.iPadListNavigationBarTint;
    }
    const platform::OptionalColor& iPadDetailNavigationBarTintColor() const {
        return colors_.iPadDetailNavigationBarTint;
    }
    const platform::OptionalColor& listSeparatorHomeColorLight() const { return colors_.listSeparatorHomeLight; }
    const platform::OptionalColor& iPadGroupNavigatorBackgroundColor() const {
        return colors_.iPadGroupNavigatorBackground;
    }
    // The same colour as iPadGroupNavigatorTextColor.
    const platform::OptionalColor& taskDetailViewTextColor() const { return colors_.iPadGroupNavigatorText; }
    const platform::OptionalColor& taskDetailViewNoteTextColor() const { return colors_.taskDetailViewNoteText; }
    const platform::OptionalColor& pickerLabelTextColor() const { return colors_.pickerLabelText; }
    const platform::OptionalColor& taskCellTitleBackgroundColor() const { return colors_.taskCellTitleBackground; }

    // Derived colours, computed on each request.
    // Tint of highlighted sort-button icons: black under "S1", dark grey under "S2", none otherwise.
    platform::OptionalColor highlightMaskColor() const;
    // Sub-text of the task detail cell by part; the emphasis changes nothing.
    platform::Color taskTextColorForPart(int part, bool emphasis) const;
    platform::Color taskTextHighlightColorForPart(int part, bool emphasis) const;

    // --- fonts ------------------------------------------------------------------
    // Parts 0 and 1 the title (ArialMT 16), any other part a subtitle (ArialMT 12).
    platform::Font pzTableViewCellFontForCellPart(int part) const;
    platform::Font tableFooterFont() const;
    platform::Font badgeTextFont() const;
    platform::Font titleBarFont() const;
    platform::Font noteTitleFont() const;
    platform::Font tableHeaderFont() const;
    platform::Font pickerLabelFont() const;
    platform::Font segmentedButtonTextFont() const;
    platform::Font filterSegmentButtonFont() const;
    platform::Font groupPopoverTitleFont() const;
    // Part 0 follows the multi-line titles preference, the others are fixed.
    platform::Font taskDetailTextFontForCellPart(int part) const;
    // Every part follows the bigger-fonts preference.
    platform::Font taskDetailViewTextFontForCellPart(int part) const;

    // --- sizes ------------------------------------------------------------------
    platform::Size navigationBarTitleShadowOffset() const { return {0, 1}; }
    platform::Size shadowOffsetTableFooter() const { return {0, 0}; }
    platform::Size shadowOffsetTableHeader() const { return {0, 0}; }

    // --- bar appearance -----------------------------------------------------------
    // Installs the title attributes of bar buttons, segmented controls in
    // toolbars and navigation bars; below system version 7 also their tints.
    void setBarColors();

    // --- display preferences --------------------------------------------------------
    // Each stores the preference and posts PZStyleChangedNotification.
    void setShowMoreDetails(bool v);
    void setBiggerFontsStyle(bool v);
    void setWideLists(bool v);
    void setDualBadges(bool v);
    void setMultiLineTitles(bool v);
    void setUseDividers(bool v);

    // --- images kept by the theme ----------------------------------------------------
    const platform::ImageRef& priorityNegative() const { return priorityNegative_; }
    const platform::ImageRef& priorityLow() const { return priorityLow_; }
    const platform::ImageRef& priorityMedium() const { return priorityMedium_; }
    const platform::ImageRef& priorityHigh() const { return priorityHigh_; }
    const platform::ImageRef& priorityTop() const { return priorityTop_; }
    const platform::ImageRef& checkboxUnchecked() const { return checkboxUnchecked_; }
    const platform::ImageRef& checkboxUncheckedHighlighted() const { return checkboxUncheckedHighlighted_; }
    const platform::ImageRef& checkboxRepeat() const { return checkboxRepeat_; }
    const platform::ImageRef& checkboxRepeatHighlighted() const { return checkboxRepeatHighlighted_; }
    const platform::ImageRef& checkboxChecked() const { return checkboxChecked_; }
    const platform::ImageRef& checkboxCheckedHighlighted() const { return checkboxCheckedHighlighted_; }
    const platform::ImageRef& starOff() const { return starOff_; }
    const platform::ImageRef& starOffHighlighted() const { return starOffHighlighted_; }
    const platform::ImageRef& starOn() const { return starOn_; }
    const platform::ImageRef& starOnHighlighted() const { return starOnHighlighted_; }
    const platform::ImageRef& segmentedButtonLeft() const { return segmentedButtonLeft_; }
    const platform::ImageRef& segmentedButtonLeftHighlighted() const { return segmentedButtonLeftHighlighted_; }
    const platform::ImageRef& segmentedButtonMiddle() const { return segmentedButtonMiddle_; }
    const platform::ImageRef& segmentedButtonMiddleHighlighted() const { return segmentedButtonMiddleHighlighted_; }
    const platform::ImageRef& segmentedButtonRight() const { return segmentedButtonRight_; }
    const platform::ImageRef& segmentedButtonRightHighlighted() const { return segmentedButtonRightHighlighted_; }
    // The eight normal backgrounds in position order, then the eight highlighted ones.
    const std::array<platform::ImageRef, 16>& cellBackgroundImages() const { return cellBackgroundImages_; }

    // --- cell backgrounds -----------------------------------------------------------
    // A new image view of the background of a position (the highlighted one
    // when asked); null for a position outside 0-7.
    std::shared_ptr<platform::ImageView> cellBackgroundImageViewForPosition(int position, bool highlighted) const;
    // The two-tone background of a position from its interface file
    // (CellBackgroundTop, ...Middle, ...Bottom, ...Only, "Highlighted" appended);
    // null for a position outside 0-7.
    std::shared_ptr<platform::View> twoToneCellBackgroundImageViewForPosition(int position, bool highlighted) const;
    // The name of that interface file; empty for a position outside 0-7.
    static std::string twoToneCellBackgroundNIBName(int position, bool highlighted);

    // --- other images ------------------------------------------------------------------
    // -1 to 3; null for any other priority.
    platform::ImageRef cornerImageForPriority(int priority) const;
    platform::ImageRef badgeBackgroundImage() const;
    platform::ImageRef badgeBackgroundImageDimmed() const;
    platform::ImageRef badgeHiddenBackgroundImage() const;
    // The background of the button laid on a navigation bar ("add_tab_button.png",
    // stretching between caps of 22 top and bottom, 9 left and right).
    platform::ImageRef backgroundImageForAddButton() const;
    platform::ImageRef tabBarTasksIcon() const;
    platform::ImageRef tabBarNoteBookIcon() const;
    platform::ImageRef tabBarSettingsIcon() const;
    // Sort types 0-3 (alpha, folder, added, modified); any other type has no word in the name.
    platform::ImageRef iconForNotebookSortButton(int sortType, bool dim, bool ascending) const;
    static std::string iconNameForNotebookSortButton(int sortType, bool dim, bool ascending);
    // Types 0-7 of the switch images; null for any other type.
    platform::ImageRef switchImageForType(int type) const;
    // Position 0 left, 1 middle, 2 right; the state's own image, else the
    // plain one; stretchable with a left cap of 4. Null for another position.
    platform::ImageRef segmentedButtonForPosition(int position, unsigned state) const;
    // The name tried first for a position and state; empty for another position.
    static std::string segmentedButtonNameForPosition(int position, unsigned state);

    // --- list icons -------------------------------------------------------------------
    // The icon's base name (without ".png"), or none when the type has no word in that area.
    std::optional<std::string> baseFilenameForDisplayListIconForType(int type, int area) const;
    // The list icon of a type in an area, its highlighted and its dimmed form;
    // null when the type has no word or the bundle has no such image.
    platform::ImageRef displayListIconForType(int type, int area) const;
    platform::ImageRef displayListIconHighlightedForType(int type, int area) const;
    platform::ImageRef displayListIconDimmedForType(int type, int area) const;
    // The file name of the list icon, base + ".png"; empty when the type has no word.
    std::string displayListIconNameForType(int type, int area) const;
    // An image view of the icon with the highlighted icon; null when the type has no word.
    std::shared_ptr<platform::ImageView> displayListIconImageViewForType(int type, int area) const;
    // The file name of the area-1 icon of a field ("@2x" variant on a screen of scale 2).
    std::string fileNameForType(int type) const;
    // The point size of the area-1 icon image; (0, 0) when there is none.
    Size sizeOfIconForType(int type) const;

    // --- sort icons -------------------------------------------------------------------
    // The 20 x 13 piece of sort code `code` from the sprite "main_icons<colour>.png".
    platform::ImageRef sortIconForSortType(int code) const;
    // "icon_base_sort_ascending<colour>.png" for -1, the descending one otherwise.
    platform::ImageRef sortBaseIconForDirection(int direction) const;
    // The normal, highlighted and selected 33 x 15 pieces of "icon_sort_buttons<colour>.png".
    void setButtonIcon(platform::Button& button, int code, int direction) const;
    // The top-left corner (points) of the normal piece setButtonIcon takes.
    static platform::Point sortButtonPieceOrigin(int code, int direction);

    // --- interface files -----------------------------------------------------------------
    std::string homeTopCellNIBName() const;
    std::string homeHeaderCellNIBName() const;
    std::string homeHeaderButtonsCellNIBName() const;
    std::string homeSubGroupCellNIBName() const;
    std::string homeSubGroupHelpCellNIBName() const;
    std::string taskListNIBName() const;
    std::string taskListTableCellNIBName() const;
    std::string pzTableViewCellNIBName() const;
    std::string pzTableViewEditableCellNIBName() const;
    std::string pzTableViewSwitchCellNIBName() const;
    std::string pzTableViewSwitchSubtitleCellNIBName() const;
    std::string pzTableViewDeletableCellNIBName() const;
    std::string pzTableViewMovableCellNIBName() const;
    std::string pzTableViewBadgedCellNIBName() const;
    std::string pzTableViewSortableCellNIBName() const;
    std::string pzTaskDetailViewNIBName() const;
    std::string pzTimeEditorNIBName() const;
    std::string pzTimerEditorNIBName() const;
    std::string pzDateEditorNIBName() const;
    std::string pzRepeatSelectorNIBName() const;
    std::string pzAddGroupNIBName() const;
    std::string taskListFilterViewNIBName() const;
    std::string taskListFilterGroupCellNIBName() const;
    std::string taskListFilterGroupSubcellNIBName() const;
    std::string taskListFilterSegmentedCellNIBName() const;
    std::string quickAddTaskNIBName() const;
    std::string quickAddNotebookPageNIBName() const;
    std::string notebookListNIBName() const;
    std::string notebookDetailNIBName() const;
    std::string settingsWebviewNIBName() const;

private:
    struct Colors {
        platform::OptionalColor baseBackground, solidBackground, popoverBackground, standardText, cellBackground,
            cellHighlight, taskCellTitleOverlay, sortBarBackground, sortBarText, tableFooterText, tableFooterShadow,
            tableDividerBackground, tableDividerBackgroundHighlighted, tableDividerText, tableDividerTextHighlighted,
            navigationBarTintPhone, navigationBarTintPad, detailListCellSeparator, iPadGroupNavigatorText,
            iPadGroupNavigatorButtonSeparator, iPadGroupNavigatorPopoverSeparator, navigationBarTitleText,
            navigationBarTitleTextShadow, tableHeaderText, tableHeaderShadow, tabBarTint, iPadListNavigationBarTint,
            iPadDetailNavigationBarTint, listSeparatorHomeLight, iPadGroupNavigatorBackground,
            taskDetailViewNoteText, pickerLabelText, taskCellTitleBackground;
    };
    static Colors colorsS1();
    static Colors colorsS2();

    PZStyle();
    void loadImages();
    // The name of an interface file: the phone format, or the tablet one on a
    // tablet, with the style postfix in place of "%@".
    std::string nibName(const char* phoneFormat, const char* tabletFormat = nullptr) const;
    platform::ImageRef iconWithSuffix(int type, int area, const char* suffix) const;
    platform::ImageRef spritePiece(const std::string& sprite, platform::Rect points) const;

    std::string stylePostfix_;
    std::string colorPostfix_;
    Colors colors_;
    platform::ImageRef priorityNegative_, priorityLow_, priorityMedium_, priorityHigh_, priorityTop_;
    platform::ImageRef checkboxUnchecked_, checkboxUncheckedHighlighted_, checkboxRepeat_, checkboxRepeatHighlighted_,
        checkboxChecked_, checkboxCheckedHighlighted_;
    platform::ImageRef starOff_, starOffHighlighted_, starOn_, starOnHighlighted_;
    platform::ImageRef segmentedButtonLeft_, segmentedButtonLeftHighlighted_, segmentedButtonMiddle_,
        segmentedButtonMiddleHighlighted_, segmentedButtonRight_, segmentedButtonRightHighlighted_;
    std::array<platform::ImageRef, 16> cellBackgroundImages_;
};
