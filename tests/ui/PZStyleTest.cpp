/*
 * Checks the application's single theme object: its colours, fonts, bar appearance, interface file
 * names, cell backgrounds, buttons and icons. Most tests walk a table of inputs and expected
 * values, calling the getters through member pointers or small functions. The theme outlives each
 * test, so whatever a test switches is put back in TearDown; the device kind, screen scale and
 * bundle are set through the platform classes, and the getters are expected to follow them at the
 * next call. Where images are loaded again under other conditions, the image cache has to be
 * cleared first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "platform/Appearance.hpp"
#include "platform/Control.hpp"
#include "platform/Device.hpp"
#include "platform/ImageView.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Paths.hpp"
#include "shell/PZPrefs.hpp"
#include "tests/support/TestEnvironment.hpp"
#include "ui/PZStyle.hpp"

using platform::Color;
using platform::Device;
using platform::DeviceKind;
using platform::Font;

namespace {

class ThemeTest : public TestEnvironment {
protected:
    void TearDown() override {
        // The theme lives for the whole process: leave it as made.
        style().setColorsForStyle("S2");
        // Colours and postfix are two separate settings, and different tests change each of them,
        // so both have to go back to S2.
        style().setColorPostfix("S2");
        TestEnvironment::TearDown();
    }
    static PZStyle& style() { return PZStyle::pzStyle(); }
};

// Turns an image into its file name and no image into a fixed word, so that tables can list a
// missing image like any other result and nothing dereferences null.
std::string nameOf(const platform::ImageRef& image) { return image ? image->name() : "(none)"; }

}  // namespace

TEST_F(ThemeTest, OneThemeForEveryThread) {
    // Each thread writes only its own element and the array is read after both joins, so the
    // threads share nothing but the theme itself.
    PZStyle* seen[2] = {nullptr, nullptr};
    std::thread a([&] { seen[0] = &PZStyle::pzStyle(); });
    std::thread b([&] { seen[1] = &PZStyle::pzStyle(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], &style());
    // The two postfixes are independent: the S1 one ends the interface file names, the S2 one the
    // names of the sort sprites.
    EXPECT_EQ(style().stylePostfix(), "S1");
    EXPECT_EQ(style().colorPostfix(), "S2");
}

TEST_F(ThemeTest, ColourStyles) {
    using Getter = const platform::OptionalColor& (PZStyle::*)() const;
    // Expected colours are listed with S2 first, because that is the style the theme starts with.
    // An empty optional means that the style sets no colour there.
    struct Case {
        const char* name;
        Getter getter;
        platform::OptionalColor s2, s1;
    } cases[] = {
        {"popover", &PZStyle::popoverBackgroundColor, Color::rgba(0.961, 0.957, 0.949), std::nullopt},
        {"cell", &PZStyle::cellBackgroundColor, Color::rgba(245 / 255.0, 244 / 255.0, 242 / 255.0),
         Color::rgba(238 / 255.0, 237 / 255.0, 235 / 255.0)},
        {"sort bar text", &PZStyle::sortBarTextColor, Color::whiteColor(), Color::rgba(0.33, 0.329, 0.302)},
        {"title shadow", &PZStyle::navigationBarTitleTextShadowColor,
         Color::rgba(252 / 255.0, 254 / 255.0, 254 / 255.0, 0.75), Color::rgba(252 / 255.0, 254 / 255.0, 254 / 255.0, 0.6)},
        {"navigator background", &PZStyle::iPadGroupNavigatorBackgroundColor, Color::rgba(0.811, 0.841, 0.902),
         Color::hsba(0.45833, 0.02, 0.84)},
        {"overlay (same in both)", &PZStyle::taskCellTitleOverlayColor,
         Color::rgba(197 / 255.0, 202 / 255.0, 202 / 255.0, 0.65), Color::rgba(197 / 255.0, 202 / 255.0, 202 / 255.0, 0.65)},
        {"base (pattern)", &PZStyle::baseBackgroundColor, Color::pattern("background_tile.png"),
         Color::pattern("background_tile.png")},
        {"footer shadow", &PZStyle::tableFooterShadowColor, std::nullopt, std::nullopt},
        {"header shadow", &PZStyle::tableHeaderShadowColor, std::nullopt, std::nullopt},
        {"title background", &PZStyle::taskCellTitleBackgroundColor, std::nullopt, std::nullopt},
    };
    // This first pass runs before any style is chosen, so it checks the colours the theme has from
    // the start.
    for (const auto& c : cases) EXPECT_EQ((style().*c.getter)(), c.s2) << c.name;
    EXPECT_EQ(style().taskDetailViewTextColor(), style().iPadGroupNavigatorTextColor());

    style().setColorsForStyle("S1");
    for (const auto& c : cases) EXPECT_EQ((style().*c.getter)(), c.s1) << c.name;

    // An unknown style leaves every colour as it was.
    for (const char* unknown : {"S3", "", "s2"}) {
        // The unknown names are tried while S1 is active. That makes the lower-case s2 a real
        // test: if letter case were ignored, the colours would visibly change to S2.
        style().setColorsForStyle(unknown);
        for (const auto& c : cases) EXPECT_EQ((style().*c.getter)(), c.s1) << c.name << " after " << unknown;
    }
    style().setColorsForStyle("S2");
    // Going back must also fill in what S1 had emptied, such as the popover background, and not
    // only replace colours that were set.
    for (const auto& c : cases) EXPECT_EQ((style().*c.getter)(), c.s2) << c.name;
}

TEST_F(ThemeTest, NavigationBarTintByDevice) {
    style().setColorsForStyle("S1");
    const Color phone = Color::rgba(189 / 255.0, 200 / 255.0, 200 / 255.0);
    // Each channel is 10 steps below the phone's, so S1 can tell the two devices apart.
    const Color tablet = Color::rgba(179 / 255.0, 190 / 255.0, 190 / 255.0);
    EXPECT_EQ(style().navigationBarTintColor(), phone);
    Device::setKind(DeviceKind::Tablet);
    EXPECT_EQ(style().navigationBarTintColor(), tablet);
    Device::setReportsInterfaceIdiom(false);
    // A tablet that does not report its interface idiom is treated as a phone.
    EXPECT_EQ(style().navigationBarTintColor(), phone);
}

TEST_F(ThemeTest, DerivedColours) {
    // The mask follows the postfix and not the colour style: dark gray for S2, black for S1 and no
    // colour for a postfix it does not know.
    EXPECT_EQ(style().highlightMaskColor(), Color::darkGray());
    style().setColorPostfix("S1");
    EXPECT_EQ(style().highlightMaskColor(), Color::black());
    style().setColorPostfix("S9");
    EXPECT_EQ(style().highlightMaskColor(), std::nullopt);

    struct Case {
        int part;
        Color color;
    } cases[] = {{0, Color::rgba(0.294, 0.29, 0.255)}, {1, Color::gray()},  {3, Color::gray()},
                 {4, Color::black()},                  {-1, Color::black()}};
    for (const auto& c : cases) {
        // The emphasis flag must make no difference, so both values are held against the same
        // expected colour.
        for (bool emphasis : {false, true}) {
            EXPECT_EQ(style().taskTextColorForPart(c.part, emphasis), c.color) << c.part;
            EXPECT_EQ(style().taskTextHighlightColorForPart(c.part, emphasis), Color::whiteColor()) << c.part;
        }
    }
}

TEST_F(ThemeTest, FontsByPart) {
    // Only parts 0 and 1 get 16 points; every other number falls back to 12. The last part is the
    // smallest int, written as a subtraction because 2147483648 does not fit an int before the
    // minus sign is applied.
    struct Case {
        int part;
        double size;
    } cases[] = {{-1, 12}, {0, 16}, {1, 16}, {2, 12}, {3, 12}, {4, 12}, {1000, 12}, {-2147483647 - 1, 12}};
    for (const auto& c : cases)
        EXPECT_EQ(style().pzTableViewCellFontForCellPart(c.part), Font::withName("ArialMT", c.size)) << c.part;

    // The generic cell's fonts follow no display preference.
    PZPrefs::setbiggerFonts(true);
    PZPrefs::setMultiline(true);
    EXPECT_EQ(style().pzTableViewCellFontForCellPart(1), Font::withName("ArialMT", 16));
    EXPECT_EQ(style().pzTableViewCellFontForCellPart(3), Font::withName("ArialMT", 12));
}

TEST_F(ThemeTest, DetailFontsFollowTheirOnePreference) {
    // All four combinations are listed to show that the preferences do not mix: multiline alone
    // takes the detail title from 18 to 16, and bigger fonts alone raise the view's sizes by 2.
    struct Case {
        bool multiline, bigger;
        double detailTitle, viewTitle, viewOther;
    } cases[] = {
        {false, false, 18, 13, 12},
        {true, false, 16, 13, 12},
        {false, true, 18, 15, 14},
        {true, true, 16, 15, 14},
    };
    for (const auto& c : cases) {
        PZPrefs::setMultiline(c.multiline);
        PZPrefs::setbiggerFonts(c.bigger);
        EXPECT_EQ(style().taskDetailTextFontForCellPart(0), Font::withName("Arial-BoldMT", c.detailTitle));
        // Part 2 of the detail text stays at 12 points under every combination.
        EXPECT_EQ(style().taskDetailTextFontForCellPart(2), Font::withName("ArialMT", 12));
        EXPECT_EQ(style().taskDetailViewTextFontForCellPart(0), Font::withName("Arial-BoldMT", c.viewTitle));
        EXPECT_EQ(style().taskDetailViewTextFontForCellPart(1), Font::withName("ArialMT", c.viewOther));
    }
}

TEST_F(ThemeTest, BarColorsFromSevenOnAreTitlesOnly) {
    using platform::Appearance;
    using platform::AppearanceKind;
    // An element kind together with the container it sits in. The tint check below picks entries 2
    // and 3 of this list by index, so their order matters.
    struct Target {
        AppearanceKind kind, container;
    } titled[] = {{AppearanceKind::BarButtonItem, AppearanceKind::NavigationBar},
                  {AppearanceKind::BarButtonItem, AppearanceKind::Toolbar},
                  {AppearanceKind::SegmentedControl, AppearanceKind::Toolbar},
                  {AppearanceKind::NavigationBar, AppearanceKind::Any}};

    // The versions lie on both sides of 7, including a three-part one, and the last flag says
    // whether tints are expected.
    struct Case {
        const char* version;
        bool tablet;
        bool tinted;
    } cases[] = {{"7.0", false, false}, {"8.1.2", true, false}, {"6.1.3", false, true}, {"6.1.3", true, true},
                 {"5.0", false, true}};
    style().setColorsForStyle("S1");  // phone and tablet tints differ here
    // Text colour, then shadow colour, then shadow offset. The shadow is the S1 title shadow with
    // its alpha of 0.6; under S2 it would be 0.75.
    const platform::TextAttributes expected{Color::rgba(84 / 255.0, 95 / 255.0, 97 / 255.0),
                                            Color::rgba(252 / 255.0, 254 / 255.0, 254 / 255.0, 0.6),
                                            platform::Size{0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.tablet ? " tablet" : " phone"));
        // Appearance settings are shared by the whole process. Without the reset, the tints of one
        // case would still be counted in the next, and a count of 0 could not be expected after a
        // tinted one.
        platform::Appearance::reset();
        Device::setSystemVersion(c.version);
        Device::setKind(c.tablet ? DeviceKind::Tablet : DeviceKind::Phone);
        style().setBarColors();
        for (const auto& t : titled) EXPECT_EQ(Appearance::titleTextAttributes(t.kind, t.container), expected);
        // From version 7 on, only the title attributes are set, and not a single tint may be
        // recorded.
        if (!c.tinted) {
            EXPECT_EQ(Appearance::tintCount(), 0);
            continue;
        }
        // The three tints belong to the segmented control in a toolbar, the navigation bar and the
        // toolbar. Bar button items get title attributes but no tint.
        EXPECT_EQ(Appearance::tintCount(), 3);
        // The toolbar itself is added here because it has a tint but no entry in the list of
        // titled elements.
        for (const auto& t : {titled[2], titled[3], Target{AppearanceKind::Toolbar, AppearanceKind::Any}})
            EXPECT_EQ(Appearance::tintColor(t.kind, t.container), style().navigationBarTintColor());
    }
}

TEST_F(ThemeTest, DisplayPreferenceSettersStoreAndAnnounce) {
    int posts = 0;
    // The observer counts the posts and checks that they carry neither object nor details, so a
    // listener has to read the preferences itself to learn what changed.
    platform::NotificationCenter::defaultCenter().addObserver(
        PZStyleChangedNotification, nullptr, [&](const platform::Notification& n) {
            EXPECT_EQ(n.object, nullptr);
            EXPECT_TRUE(n.userInfo.empty());
            ++posts;
        });
    struct Case {
        const char* name;
        void (PZStyle::*setter)(bool);
        std::function<bool()> read;
    } cases[] = {
        {"more details", &PZStyle::setShowMoreDetails, [] { return PZPrefs::moreDetails(); }},
        {"bigger fonts", &PZStyle::setBiggerFontsStyle, [] { return PZPrefs::biggerFonts(); }},
        {"wide lists", &PZStyle::setWideLists, [] { return PZPrefs::wideLists(); }},
        {"dual badges", &PZStyle::setDualBadges, [] { return PZPrefs::dualBadges(); }},
        {"multi-line", &PZStyle::setMultiLineTitles, [] { return PZPrefs::multiline(); }},
    };
    for (const auto& c : cases) {
        // Whatever value was stored before, one of the two writes changes it. A post is expected
        // for both, so announcing does not depend on a change.
        for (bool value : {true, false}) {
            const int before = posts;
            (style().*c.setter)(value);
            // The value is read back through the preferences and not from the theme, which shows
            // that the setter stored it.
            EXPECT_EQ(c.read(), value) << c.name;
            EXPECT_EQ(posts, before + 1) << c.name;
        }
    }
    // Dividers are always on, but the setter still announces.
    const int before = posts;
    style().setUseDividers(false);
    EXPECT_EQ(posts, before + 1);
}

TEST_F(ThemeTest, InterfaceFileNamesByDevice) {
    using Getter = std::string (PZStyle::*)() const;
    // Most names differ between phone and tablet; the last four rows list the same file twice,
    // because those cells use one layout for both.
    struct Case {
        Getter getter;
        const char* phone;
        const char* tablet;
    } cases[] = {
        {&PZStyle::pzTaskDetailViewNIBName, "TaskDetailViewS1", "TaskDetailView_iPadS1"},
        {&PZStyle::taskListNIBName, "TodoListS1", "TodoListiPadS1"},
        {&PZStyle::notebookListNIBName, "NotebookListViewS1", "NotebookListViewiPadS1"},
        {&PZStyle::notebookDetailNIBName, "NotebookDetailViewS1", "NotebookDetailViewiPadS1"},
        {&PZStyle::taskListTableCellNIBName, "TaskDetailTableCellS1", "TaskDetailTableCelliPadS1"},
        {&PZStyle::pzTimeEditorNIBName, "TaskDetailTimeFieldEditorS1", "TaskDetailTimeFieldEditor_iPadS1"},
        {&PZStyle::pzAddGroupNIBName, "AddGroupS1", "AddGroup_iPadS1"},
        {&PZStyle::settingsWebviewNIBName, "WebsiteViewS1", "WebsiteView_iPadS1"},
        {&PZStyle::pzTableViewCellNIBName, "PZTableViewCellS1", "PZTableViewCellS1"},
        {&PZStyle::pzTableViewSwitchSubtitleCellNIBName, "PZTableViewSwitchSubtitleCellS1",
         "PZTableViewSwitchSubtitleCellS1"},
        {&PZStyle::homeHeaderButtonsCellNIBName, "HomeSortBySegmentedCellS1", "HomeSortBySegmentedCellS1"},
        {&PZStyle::taskListFilterSegmentedCellNIBName, "FilterSegmentedCellS1", "FilterSegmentedCellS1"},
    };
    // The device's kind and the expected names are separate fields, since a tablet that reports no
    // idiom must get the phone's files.
    struct DeviceCase {
        const char* name;
        DeviceKind kind;
        bool reportsIdiom;
        bool tablet;
    } devices[] = {{"phone", DeviceKind::Phone, true, false},
                   {"tablet", DeviceKind::Tablet, true, true},
                   {"tablet without an idiom", DeviceKind::Tablet, false, false}};
    for (const auto& d : devices) {
        Device::setKind(d.kind);
        Device::setReportsInterfaceIdiom(d.reportsIdiom);
        for (const auto& c : cases) EXPECT_EQ((style().*c.getter)(), d.tablet ? c.tablet : c.phone) << d.name;
    }
}

TEST_F(ThemeTest, CellBackgroundsByPosition) {
    // One array holds both sets: the normal image of a position is at its own index and the
    // highlighted one 8 places further on.
    const auto& images = style().cellBackgroundImages();
    // The cap is 9 for every listed position but 4, the bottom cell with a shadow, where it is 14.
    struct Case {
        int position;
        const char* normal;
        const char* highlighted;
        int topCap;
    } cases[] = {
        {0, "background_cell_top.png", "background_cell_top_highlighted.png", 9},
        {2, "background_cell_middle_shadow.png", "background_cell_middle_shadow_highlighted.png", 9},
        {3, "background_cell_bottom_no_shadow.png", "background_cell_bottom_highlighted_no_shadow.png", 9},
        {4, "background_cell_bottom.png", "background_cell_bottom_highlighted.png", 14},
        {5, "background_cell_only.png", "background_cell_only_highlighted.png", 9},
        {6, "background_cell_only.png", "background_cell_only_highlighted.png", 9},
        {7, "background_cell_only_no_shadow.png", "background_cell_only_highlighted_no_shadow.png", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        auto normal = style().cellBackgroundImageViewForPosition(c.position, false);
        auto highlighted = style().cellBackgroundImageViewForPosition(c.position, true);
        // Everything is checked for null here because the lines below dereference the images.
        ASSERT_TRUE(normal && normal->image() && highlighted && highlighted->image());
        EXPECT_EQ(normal->image(), images[static_cast<size_t>(c.position)]);
        // Position 4, for example, has its normal image in element 4 and its highlighted one in
        // element 12.
        EXPECT_EQ(highlighted->image(), images[static_cast<size_t>(c.position) + 8]);
        EXPECT_EQ(normal->image()->name(), c.normal);
        EXPECT_EQ(highlighted->image()->name(), c.highlighted);
        for (const auto& image : {normal->image(), highlighted->image()}) {
            EXPECT_EQ(image->leftCapWidth(), 22);
            EXPECT_EQ(image->topCapHeight(), c.topCap);
        }
    }
    // The highlighted middle-with-shadow background is element 10; 5 and 6 share one image.
    EXPECT_EQ(style().cellBackgroundImageViewForPosition(2, true)->image(), images[10]);
    EXPECT_EQ(images[5], images[6]);
    EXPECT_EQ(images[13], images[14]);

    // Outside 0-7 there is no background at all.
    for (int position : {-1, 8, 100}) {
        // Position 8 is the telling case: used as a plain index it would land on the highlighted
        // image of position 0, so the range has to be checked before the array is read.
        for (bool highlighted : {false, true}) {
            EXPECT_EQ(style().cellBackgroundImageViewForPosition(position, highlighted), nullptr) << position;
            EXPECT_EQ(style().twoToneCellBackgroundImageViewForPosition(position, highlighted), nullptr) << position;
        }
    }
}

TEST_F(ThemeTest, TwoToneBackgroundsComeFromTheirFiles) {
    // Eight positions share four files: 1 and 2 are both middle, 3 and 4 both bottom, and 5 to 7
    // all stand for a single cell.
    struct Case {
        int position;
        const char* name;
    } cases[] = {{0, "CellBackgroundTop"},    {1, "CellBackgroundMiddle"}, {2, "CellBackgroundMiddle"},
                 {3, "CellBackgroundBottom"}, {4, "CellBackgroundBottom"}, {5, "CellBackgroundOnly"},
                 {6, "CellBackgroundOnly"},   {7, "CellBackgroundOnly"}};
    for (const auto& c : cases) {
        EXPECT_EQ(PZStyle::twoToneCellBackgroundNIBName(c.position, false), c.name);
        EXPECT_EQ(PZStyle::twoToneCellBackgroundNIBName(c.position, true), std::string(c.name) + "Highlighted");
        // A right name is not enough: the view itself must also come out for both states.
        EXPECT_NE(style().twoToneCellBackgroundImageViewForPosition(c.position, false), nullptr) << c.position;
        EXPECT_NE(style().twoToneCellBackgroundImageViewForPosition(c.position, true), nullptr) << c.position;
    }
}

TEST_F(ThemeTest, FixedImagesAndPriorityCorners) {
    // Corners exist for priorities -1 to 3; the last two rows step just outside that range and
    // expect no image.
    struct Case {
        int priority;
        const char* name;
    } cases[] = {{-1, "iphone_task_detail_cell_priority_negative.png"},
                 {0, "iphone_task_detail_cell_priority_low.png"},
                 {1, "iphone_task_detail_cell_priority_medium.png"},
                 {2, "iphone_task_detail_cell_priority_high.png"},
                 {3, "iphone_task_detail_cell_priority_top.png"},
                 {4, "(none)"},
                 {-2, "(none)"}};
    for (const auto& c : cases) EXPECT_EQ(nameOf(style().cornerImageForPriority(c.priority)), c.name) << c.priority;
    EXPECT_EQ(nameOf(style().checkboxRepeatHighlighted()), "iphone_task_detail_cell_checkbox_repeat_highlighted.png");
    EXPECT_EQ(nameOf(style().starOn()), "iphone_task_detail_cell_star_on.png");

    // The end pieces have a left cap of 5 and the middle one a cap of 1. The top cap is 0 for all
    // three.
    struct Piece {
        const platform::ImageRef& image;
        const char* name;
        int leftCap;
    } pieces[] = {{style().segmentedButtonLeft(), "segmented_button_left.png", 5},
                  {style().segmentedButtonMiddleHighlighted(), "segmented_button_middle_highlighted.png", 1},
                  {style().segmentedButtonRight(), "segmented_button_right.png", 5}};
    for (const auto& p : pieces) {
        ASSERT_TRUE(p.image) << p.name;
        EXPECT_EQ(p.image->name(), p.name);
        EXPECT_EQ(p.image->leftCapWidth(), p.leftCap);
        EXPECT_EQ(p.image->topCapHeight(), 0);
    }
}

TEST_F(ThemeTest, NamedImages) {
    // Each call is wrapped in a function, so getters with different parameters fit one table and
    // run only in the loop, while the device is still a phone.
    struct Case {
        const char* what;
        std::function<platform::ImageRef()> image;
        const char* name;
    } cases[] = {
        {"badge", [] { return style().badgeBackgroundImage(); }, "background_badge.png"},
        {"dim badge", [] { return style().badgeBackgroundImageDimmed(); }, "background_badge_dim.png"},
        {"hidden badge", [] { return style().badgeHiddenBackgroundImage(); }, "background_badge_hidden.png"},
        {"tasks tab", [] { return style().tabBarTasksIcon(); }, "icon_tabbar_tasks.png"},
        {"notebook sort", [] { return style().iconForNotebookSortButton(1, false, false); },
         "icon_sort_folder_descending.png"},
        {"notebook sort dim", [] { return style().iconForNotebookSortButton(3, true, true); },
         "icon_sort_modified_ascending_dim.png"},
        {"notebook sort, no type", [] { return style().iconForNotebookSortButton(7, false, true); }, "(none)"},
        {"switch 1", [] { return style().switchImageForType(1); }, "switch_sliderinternationa__on.png"},
        {"switch 0", [] { return style().switchImageForType(0); }, "switch_slider_internationa_off.png"},
        {"switch 7", [] { return style().switchImageForType(7); }, "switch_slider_track_pressed.png"},
        {"switch 8", [] { return style().switchImageForType(8); }, "(none)"},
        {"switch -1", [] { return style().switchImageForType(-1); }, "(none)"},
        {"ascending base", [] { return style().sortBaseIconForDirection(-1); }, "icon_base_sort_ascendingS2.png"},
        {"descending base", [] { return style().sortBaseIconForDirection(0); }, "icon_base_sort_descendingS2.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(nameOf(c.image()), c.name) << c.what;
    // The second argument asks for the dimmed image and the third for ascending order. For a type
    // it does not know, the name merely leaves out the part between sort and direction; the image
    // lookup for such a type gives none.
    EXPECT_EQ(PZStyle::iconNameForNotebookSortButton(9, false, true), "icon_sort_ascending.png");

    Device::setKind(DeviceKind::Tablet);
    // The badge image is chosen at each call, so a change of device kind takes effect on a theme
    // that already exists.
    EXPECT_EQ(nameOf(style().badgeBackgroundImage()), "background_light_badge.png");

    auto add = style().backgroundImageForAddButton();
    ASSERT_TRUE(add);
    EXPECT_EQ(add->capInsets(), (platform::EdgeInsets{22, 9, 22, 9}));
}

TEST_F(ThemeTest, SegmentedButtonsFallBackToThePlainImage) {
    using platform::ControlStateDisabled;
    using platform::ControlStateHighlighted;
    using platform::ControlStateNormal;
    using platform::ControlStateSelected;
    // One name is what the position and state ask for, the other is the image that is really
    // shown; they differ only where the bundle has no image for that state.
    struct Case {
        int position;
        // The state is a set of bits but is matched as a whole: highlighted and selected together
        // equal neither of the two, so the plain name is used.
        unsigned state;
        const char* tried;
        const char* shown;
    } cases[] = {
        {1, ControlStateSelected, "segmented_button_middle_highlighted.png", "segmented_button_middle_highlighted.png"},
        {0, ControlStateHighlighted, "segmented_button_left_highlighted.png", "segmented_button_left_highlighted.png"},
        {2, ControlStateNormal, "segmented_button_right.png", "segmented_button_right.png"},
        // No disabled image in the bundle: the plain one.
        {1, ControlStateDisabled, "segmented_button_middle_disabled.png", "segmented_button_middle.png"},
        // Any other state has no part of its own.
        {2, ControlStateHighlighted | ControlStateSelected, "segmented_button_right.png", "segmented_button_right.png"},
        {3, ControlStateNormal, "", "(none)"},
        {-1, ControlStateNormal, "", "(none)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + "/" + std::to_string(c.state));
        EXPECT_EQ(PZStyle::segmentedButtonNameForPosition(c.position, c.state), c.tried);
        auto image = style().segmentedButtonForPosition(c.position, c.state);
        EXPECT_EQ(nameOf(image), c.shown);
        // Positions 3 and -1 give no image, so there are no caps to check for them.
        if (image) {
            // Here the left cap is 4 for every position, unlike the theme's fixed segment images
            // with their 5 and 1.
            EXPECT_EQ(image->leftCapWidth(), 4);
            EXPECT_EQ(image->topCapHeight(), 0);
        }
    }
}

TEST_F(ThemeTest, ListIconsAreImages) {
    // The area selects the set of icons for a type: type 15 is icon_add_location in area 1 and
    // icon_task_metadata_location in area 4. A null base marks a pair that has no icon.
    struct Case {
        int type, area;
        const char* base;
    } cases[] = {
        {101, 0, "icon_home_hotlist"},      {4097, 0, "icon_home_folder"},
        {15, 1, "icon_add_location"},       {11, 2, "icon_alpha"},
        {15, 4, "icon_task_metadata_location"}, {9, 3, "icon_priority"},
        {17, 2, nullptr},                   {5000, 0, nullptr},
        {-1, 4, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.area));
        auto view = style().displayListIconImageViewForType(c.type, c.area);
        // Where a pair has no icon, every lookup has to agree: null for the three images and the
        // view, and an empty string for the name.
        if (!c.base) {
            EXPECT_EQ(style().displayListIconForType(c.type, c.area), nullptr);
            EXPECT_EQ(style().displayListIconHighlightedForType(c.type, c.area), nullptr);
            EXPECT_EQ(style().displayListIconDimmedForType(c.type, c.area), nullptr);
            EXPECT_EQ(style().displayListIconNameForType(c.type, c.area), "");
            EXPECT_EQ(view, nullptr);
            continue;
        }
        const std::string base = c.base;
        EXPECT_EQ(style().displayListIconNameForType(c.type, c.area), base + ".png");
        EXPECT_EQ(nameOf(style().displayListIconForType(c.type, c.area)), base + ".png");
        // The variants are made from the same base name, with _highlighted or _dim put before the
        // extension.
        EXPECT_EQ(nameOf(style().displayListIconHighlightedForType(c.type, c.area)), base + "_highlighted.png");
        EXPECT_EQ(nameOf(style().displayListIconDimmedForType(c.type, c.area)), base + "_dim.png");
        ASSERT_TRUE(view);
        EXPECT_EQ(nameOf(view->image()), base + ".png");
        EXPECT_EQ(nameOf(view->highlightedImage()), base + "_highlighted.png");
    }
}

TEST_F(ThemeTest, IconSizeIsTheImagesPointSize) {
    for (double scale : {1.0, 2.0}) {
        Device::setScreenScale(scale);
        // Cached images were loaded for the earlier scale and have to go before the next lookup,
        // or the second round could get the first round's image.
        platform::Image::clearCache();
        auto icon = style().displayListIconForType(5, 1);
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->scale(), scale);
        // The size is given in points, so it is compared with the image's own size and not with
        // its pixels at scale 2.
        EXPECT_EQ(style().sizeOfIconForType(5),
                  (PZStyle::Size{float(icon->size().width), float(icon->size().height)}));
        // Rules out that the comparison above holds merely because both sizes are zero.
        EXPECT_GT(style().sizeOfIconForType(5).width, 0);
        // At scale 2 the file name itself carries the @2x mark, before the extension.
        EXPECT_EQ(style().fileNameForType(5), scale == 2 ? "icon_add_duedate@2x.png" : "icon_add_duedate.png");
    }
    EXPECT_EQ(style().sizeOfIconForType(5000), PZStyle::Size{});
    EXPECT_EQ(style().fileNameForType(5000), "");
}

TEST_F(ThemeTest, AMissingImageIsNoImage) {
    // An existing but empty folder serves as the bundle, so every image file is missing while the
    // names can still be worked out.
    const auto empty = root() / "empty-bundle";
    std::filesystem::create_directories(empty);
    platform::Paths::setBundle(empty.string());
    // Without this, images loaded by earlier tests could still be handed out although their files
    // are not in this bundle.
    platform::Image::clearCache();
    EXPECT_EQ(style().displayListIconForType(101, 0), nullptr);
    // Type 101 has an icon name, so an image view is made even though its image is null. A type
    // without a name gets no view at all, so callers have to check both.
    EXPECT_EQ(style().displayListIconImageViewForType(101, 0)->image(), nullptr);
    EXPECT_EQ(style().sizeOfIconForType(5), PZStyle::Size{});
    EXPECT_EQ(style().backgroundImageForAddButton(), nullptr);
    EXPECT_EQ(style().segmentedButtonForPosition(1, 0), nullptr);
    EXPECT_EQ(style().sortIconForSortType(3), nullptr);
    platform::Button button;
    // Setting an icon whose sprite is missing must pass quietly and leave the button without an
    // image.
    style().setButtonIcon(button, 12, 1);
    EXPECT_EQ(button.imageForState(platform::ControlStateNormal), nullptr);
}

TEST_F(ThemeTest, SortSpritePieces) {
    // Direction -1 starts at x 0 and directions 0 and 1 at x 99, which leaves room for three
    // pieces of 33. The code picks the row, and rows are 15 high: code 5 is at 0, code 1 at 15,
    // code 12 at 30 and code 13 at 45.
    struct Case {
        int code, direction;
        platform::Point origin;
    } cases[] = {{12, 1, {99, 30}}, {13, -1, {0, 45}}, {1, 0, {99, 15}}, {5, -1, {0, 0}}};
    for (const auto& c : cases)
        EXPECT_EQ(PZStyle::sortButtonPieceOrigin(c.code, c.direction), c.origin) << c.code << "/" << c.direction;

    // Pieces are cut in pixels of the sprite at the screen's scale.
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        Device::setScreenScale(scale);
        platform::Image::clearCache();
        platform::Button button;
        style().setButtonIcon(button, 12, 1);
        const unsigned states[] = {platform::ControlStateNormal, platform::ControlStateHighlighted,
                                   platform::ControlStateSelected};
        // The three states lie side by side: for direction 1 they begin at x 99, 132 and 165.
        for (int i = 0; i < 3; ++i) {
            auto piece = button.imageForState(states[i]);
            ASSERT_TRUE(piece);
            // A piece's name ends in the rectangle it was cut from, so comparing names checks the
            // cut. At scale 2 the first piece is cut at (198, 60) and measures 66 by 30 pixels.
            EXPECT_EQ(piece->name(), "icon_sort_buttonsS2.png" +
                                         platform::Rect((99 + 33 * i) * scale, 30 * scale, 33 * scale, 15 * scale)
                                             .description());
            // In points the piece measures 33 by 15 at both scales; only the pixels behind it
            // double.
            EXPECT_EQ(piece->size(), (platform::Size{33, 15}));
            EXPECT_EQ(piece->scale(), scale);
        }
        auto sort = style().sortIconForSortType(11);
        ASSERT_TRUE(sort);
        // Sort icons are 20 points wide and stand in one row, so type 11 begins at 11 * 20 = 220.
        EXPECT_EQ(sort->name(), "main_iconsS2.png" + platform::Rect(220 * scale, 0, 20 * scale, 13 * scale).description());
        EXPECT_EQ(sort->size(), (platform::Size{20, 13}));
    }
    // A code whose piece lies outside the sprite has none.
    EXPECT_EQ(style().sortIconForSortType(-1), nullptr);
    // By the same rule type 21 would begin at 420 and type -1 at -20.
    EXPECT_EQ(style().sortIconForSortType(21), nullptr);
}

TEST_F(ThemeTest, IconBaseNames) {
    // The base name has no extension, and an empty optional says that there is no icon, where the
    // full-name lookup answers with an empty string.
    struct Case {
        int type, area;
        std::optional<std::string> base;
    } cases[] = {
        {4097, 0, "icon_home_folder"},  {101, 0, "icon_home_hotlist"},   {4196, 0, "icon_home_notebook"},
        {15, 1, "icon_add_location"},   {11, 2, "icon_alpha"},           {17, 2, std::nullopt},
        {18, 2, std::nullopt},          {20, 2, "icon_subtask"},         {15, 4, "icon_task_metadata_location"},
        {99, 4, "icon_task_metadata_relativeDate"}, {13, 4, "icon_task_metadata_startdate"},
        {22, 4, "icon_task_metadata_importance"},   {9, 3, "icon_priority"},  {106, 7, "icon_home"},
        {5000, 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(style().baseFilenameForDisplayListIconForType(c.type, c.area), c.base) << c.type << "/" << c.area;
}
