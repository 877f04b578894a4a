/*
 * Fills the platform's table of named interface files with builder functions, so that loading a
 * name makes fresh objects in code. The public entry point registers the backgrounds and cells
 * built here and asks two task views to register theirs. A cell builder makes a 320-point-wide
 * cell, adds its subviews, hands them to the cell through its setters and returns it as the file's
 * object. The movable cell starts from the same edit and delete parts as the deletable one.
 * Builders read the theme when they run, not when they are registered.
 */
#include "ui/PZInterfaceFiles.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/PZLocalization.hpp"
#include "platform/ImageView.hpp"
#include "platform/ViewController.hpp"
#include "ui/PZCountBadge.hpp"
#include "ui/MultiplyModeBlender.hpp"
#include "ui/PZMovableCellParts.hpp"
#include "ui/PZStyle.hpp"
#include "ui/PZTableViewBadgedCell.hpp"
#include "ui/PZTableViewDeletableCell.hpp"
#include "ui/PZTableViewHeaderCell.hpp"
#include "ui/PZTableViewSwitchCell.hpp"
#include "ui/TaskDetailCellS1.hpp"
#include "ui/TaskListHeaderS1.hpp"

namespace {

using Objects = std::vector<std::shared_ptr<platform::Object>>;
using platform::Rect;

// Lets a view follow its superview in both directions; the backgrounds use it to cover rows of
// other sizes.
constexpr unsigned kFill = platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight;

// The two-tone backgrounds: the grouped background of a representative
// position, the title area multiplied with the overlay colour.
void registerTwoToneBackgrounds() {
    // The two numbers mostly agree but are separate settings: position 4 takes its background
    // image by 4 and its blender corners by 3.
    struct File {
        int position;        // the position whose file it is
        int blenderPosition;  // the corners of the title area
    } files[] = {{0, 0}, {1, 1}, {4, 3}, {5, 5}};
    for (const File& file : files) {
        for (bool highlighted : {false, true}) {
            // Four positions, each plain and highlighted, give eight registrations. The name is
            // worked out now; the body runs at each load, so file and highlighted are captured by
            // value because the loops are over by then.
            platform::InterfaceFile::registerBuilder(
                PZStyle::twoToneCellBackgroundNIBName(file.position, highlighted),
                [file, highlighted](platform::Object*) -> Objects {
                    // The theme is fetched here, at load time, because registration runs while the
                    // theme is still being constructed.
                    const PZStyle& style = PZStyle::pzStyle();
                    auto background = std::make_shared<platform::View>(Rect(0, 0, 320, 44));
                    background->setAutoresizingMask(kFill);
                    auto image = style.cellBackgroundImageViewForPosition(file.position, highlighted);
                    image->setFrame(background->bounds());
                    image->setAutoresizingMask(kFill);
                    background->addSubview(image);
                    auto blender = std::make_shared<MultiplyModeBlender>(Rect(0, 0, 120, 44));
                    // Only the height is flexible, so the title area stays 120 points wide when a
                    // wider row stretches the image behind it.
                    blender->setAutoresizingMask(platform::AutoresizingFlexibleHeight);
                    // Called by hand, since the blender is built in code and not unpacked from a
                    // nib.
                    blender->awakeFromNib();
                    blender->setPosition(file.blenderPosition);
                    // Added after the image so that it lies above it, where it can tint the title
                    // area.
                    background->addSubview(blender);
                    return {background};
                });
        }
    }
}

// The frame is set before parts are added, because their fixed coordinates and resizing margins
// are meant for a row of 320 by 44.
template <class Cell>
std::shared_ptr<Cell> makeCell() {
    auto cell = std::make_shared<Cell>();
    cell->setFrame(Rect(0, 0, 320, 44));
    return cell;
}

// The switch ends at 211 + 79 = 290, 30 points short of the 320-point edge. The flexible left
// margin keeps that gap when the row widens. The caller still has to hand the result to the cell
// as its switch.
std::shared_ptr<platform::Switch> addSwitch(PZSwitchCellBase& cell) {
    auto control = std::make_shared<platform::Switch>(Rect(211, 8, 79, 27));
    control->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin);
    cell.contentView().addSubview(control);
    return control;
}

// The edit button at the left and the delete button it reveals at the right.
void addDeleteParts(PZTableViewDeletableCell& cell) {
    PZTableViewDeletableCell* owner = &cell;  // the cell owns the buttons that call it
    platform::Rect title = cell.titleLabel()->frame();
    // The button container below spans x 8 to 38, so the title starts 3 points after it. Its width
    // is kept, which moves its right edge along too.
    title.origin.x = 41;
    cell.titleLabel()->setFrame(title);

    auto container = std::make_shared<platform::View>(Rect(8, 7, 30, 30));
    auto editButton = std::make_shared<platform::Button>(Rect(0, 0, 30, 30));
    editButton->setAccessibilityLabel(PZLocalization::localizedString("Edit"));
    // Press and release are reported separately: touch down runs the down action, and a release
    // inside the button runs the up action.
    editButton->addTarget(owner, [owner](platform::Control&) { owner->editButtonDownAction(); },
                          platform::ControlEventTouchDown);
    editButton->addTarget(owner, [owner](platform::Control&) { owner->editButtonUpAction(); },
                          platform::ControlEventTouchUpInside);
    // A bar centred in the 30-point button: 8 + 14 + 8 across and 14 + 2 + 14 down.
    auto line = std::make_shared<platform::View>(Rect(8, 14, 14, 2));
    // The bar lies above the button, so it must not take touches meant for the button underneath.
    line->setUserInteractionEnabled(false);
    container->addSubview(editButton);
    container->addSubview(line);
    // In the content view with the title, so the row shows (and is read out with) its buttons.
    cell.contentView().addSubview(container);

    // Starts with no width, its position set kDeleteButtonMargin in from the right edge. The
    // button inside spans -kDeleteButtonWidth to 0, outside these bounds, so clipping hides it
    // until the geometry changes.
    auto deleteView = std::make_shared<platform::View>(Rect(320 - PZTableViewDeletableCell::kDeleteButtonMargin, 7, 0, 30));
    deleteView->setClipsToBounds(true);
    deleteView->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin);
    auto deleteButton = std::make_shared<PZButton>(Rect(-PZTableViewDeletableCell::kDeleteButtonWidth, 0,
                                                        PZTableViewDeletableCell::kDeleteButtonWidth, 30));
    deleteButton->awakeFromNib();
    deleteButton->setTitle(PZLocalization::localizedString("Delete"));
    deleteButton->addTarget(owner, [owner](platform::Control& sender) { owner->deleteButtonAction(&sender); },
                            platform::ControlEventTouchUpInside);
    deleteView->addSubview(deleteButton);
    cell.contentView().addSubview(deleteView);

    // The cell's own code reaches these parts through its setters, not by searching the subviews,
    // so each part added above has to be handed over here.
    cell.setEditbuttonContainer(container);
    cell.setEditButton(editButton);
    cell.setEditButtonLine(line);
    cell.setDeleteButtonView(deleteView);
    cell.setDeleteButton(deleteButton);
}

// A cell file: its one cell, also left in the owner's cell outlet.
void registerCell(const std::string& name, std::function<std::shared_ptr<platform::TableViewCell>()> make) {
    // make runs once per load, so no two loads share a cell. With a null owner, or one without a
    // cell outlet, the cast gives null and the cell is only returned.
    platform::InterfaceFile::registerBuilder(name, [make = std::move(make)](platform::Object* owner) -> Objects {
        auto cell = make();
        if (auto* outletOwner = dynamic_cast<PZCellOutletOwner*>(owner)) outletOwner->setTableViewCell(cell);
        return {cell};
    });
}

// The postfix is part of each registered name, so cells of different styles can be registered side
// by side.
void registerCells(const std::string& postfix) {
    // Holds the postfix by reference, which is enough because names are built during this call and
    // named is not kept by the builders.
    auto named = [&postfix](const char* base) { return base + postfix; };
    using platform::InterfaceFile;
    registerCell(named("PZTableViewCell"), [] { return makeCell<PZTableViewCell>(); });
    registerCell(named("PZTableViewSwitchCell"), [] {
        auto cell = makeCell<PZTableViewSwitchCell>();
        // The content view shows the switch and the cell keeps it as its outlet; both are needed.
        cell->setCellSwitch(addSwitch(*cell));
        return cell;
    });
    registerCell(named("PZTableViewSwitchSubtitleCell"), [] {
        auto cell = makeCell<PZTableViewSwitchSubtitleCell>();
        cell->setCellSwitch(addSwitch(*cell));
        return cell;
    });
    registerCell(named("PZTableViewBadgedCell"), [] {
        auto cell = makeCell<PZTableViewBadgedCell>();
        auto badge = std::make_shared<PZCountBadge>();
        // Ends at x 290 like the switch and is centred in the 44-point row: 12 + 20 + 12. The cell
        // receives both the badge object and this holder of its view.
        auto holder = std::make_shared<platform::View>(Rect(250, 12, 40, 20));
        holder->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin);
        holder->addSubview(badge->view());
        cell->contentView().addSubview(holder);
        cell->setCountBadge(badge);
        cell->setBadgeView(holder);
        return cell;
    });
    registerCell(named("PZTableViewDeletableCell"), [] {
        auto cell = makeCell<PZTableViewDeletableCell>();
        addDeleteParts(*cell);
        return cell;
    });
    registerCell(named("PZTableViewMovableCell"), [] {
        auto cell = makeCell<PZTableViewMovableCell>();
        // Uses the shared function so that this cell and a page's own movable cell class get the
        // same parts.
        PZMovableCellParts::addTo(*cell);
        return cell;
    });
    // Registers two header files: the name for a section of two rows gets the label with a shadow,
    // the name for one row the label without. Both names come from the header cell class, so
    // registration and lookup agree.
    for (bool shadow : {true, false}) {
        const std::string name = PZTableViewHeaderCell::nibNameForSectionRowCount(shadow ? 2 : 1, postfix);
        // Captures copies, as name and shadow are gone when the builder runs. The header cell
        // itself is also constructed with the name.
        InterfaceFile::registerBuilder(name, [name, shadow](platform::Object*) -> Objects {
            const PZStyle& style = PZStyle::pzStyle();
            auto cell = std::make_shared<PZTableViewHeaderCell>(name);
            cell->setFrame(Rect(0, 0, 320, 30));
            auto label = std::make_shared<platform::Label>(Rect(20, 6, 280, 18));
            label->setFont(style.tableHeaderFont());
            label->setTextColor(style.tableHeaderTextColor());
            label->setBackgroundColor(std::nullopt);
            if (shadow) {
                label->setShadowColor(platform::Color::white(0, 0.3));
                label->setShadowOffset({0, 1});
            } else {
                label->setShadowColor(std::nullopt);
            }
            cell->contentView().addSubview(label);
            cell->setLabel(label);
            return {cell};
        });
    }
}

}  // namespace

// Accepts a cell of any class derived from the movable cell. The frame comes first because the
// parts are placed for 320 by 44. Call it once per cell, since each call adds another set of
// subviews.
void PZMovableCellParts::addTo(PZTableViewMovableCell& cell) {
    cell.setFrame(Rect(0, 0, 320, 44));
    addDeleteParts(cell);
    auto divider = std::make_shared<platform::View>(Rect(262, 0, 1, 44));
    divider->setBackgroundColor(PZStyle::pzStyle().detailListCellSeparatorColor());
    // Keeps the 57 points between the line and the right edge (320 - 263) when the cell widens.
    divider->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin);
    // Goes into the cell itself, unlike the buttons, which go into its content view.
    cell.addSubview(divider);
    cell.setDividerLine(divider);
}

// The postfix is passed in because the theme that would supply it is not finished when it makes
// this call.
void PZInterfaceFiles::registerInterfaceFiles(const std::string& stylePostfix) {
    TaskDetailCellS1::registerInterfaceFile(stylePostfix);
    TaskListHeaderS1::registerInterfaceFile();
    registerTwoToneBackgrounds();
    registerCells(stylePostfix);
}
