/*
 * Runs one add-or-edit screen for four kinds of group, with the record itself as the working copy.
 * An opener may hand over a record before the view loads; otherwise viewDidLoad makes an unsaved
 * one. The typed name and goal term wait in the controls until a save, while the map works on the
 * record directly, so a snapshot taken in setGroupItem lets Cancel undo edits to an existing
 * record. Return and Done meet in saveAction, which tells the delegate only after saveGroup
 * succeeds. The delegate may release the screen during that call, so the actions hold a reference
 * to it.
 */
#include "screens/editing/AddGroupController.hpp"

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/AlertView.hpp"
#include "platform/Device.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/RunLoop.hpp"
#include "screens/editing/EditorInterfaceFiles.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "services/PZLocationManager.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Folder.hpp"
#include "store/Goal.hpp"
#include "store/Group.hpp"
#include "store/Location.hpp"
#include "store/ModelUtilities.hpp"
#include "sync/SyncBarController.hpp"

namespace {

constexpr std::int32_t kTypeFolder = 1;
constexpr std::int32_t kTypeGoal = 3;
constexpr std::int32_t kTypeLocation = 15;

// "Folder", "Context", "Goal", "Location"; "" for a type that names no group.
std::string nounFor(std::int32_t type) {
    switch (type) {
        case 1: return "Folder";
        case 2: return "Context";
        case 3: return "Goal";
        case 15: return "Location";
        default: return "";
    }
}

// The interface files "AddGroup" and "AddGroup_iPad" (with the theme's
// suffix): the name field at the top, and under it, in one place, the goal
// term switch (its segment index the goal's level) and the location button.
std::vector<std::shared_ptr<platform::Object>> buildScreen(platform::Object* owner, bool tablet) {
    // The controls keep a margin of 10 on both sides: a width of 320 gives controls 300 wide, 540
    // gives 520. The flexible-width masks hold those margins when the view is resized.
    const double width = tablet ? 540 : 320;
    auto view = std::make_shared<platform::View>(platform::Rect(0, 0, width, tablet ? 576 : 416));
    view->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    auto field = std::make_shared<platform::TextField>(platform::Rect(10, 20, width - 20, 31));
    field->setBorderStyle(platform::TextBorderStyle::RoundedRect);
    field->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    field->setReturnKeyType(platform::ReturnKeyType::Done);
    field->setAutocapitalizationType(platform::TextAutocapitalizationType::Words);
    view->addSubview(field);
    auto goalTerm = std::make_shared<platform::SegmentedControl>(std::vector<std::string>{
        localized("Lifelong"), localized("Long-term"), localized("Short-term")});
    goalTerm->setFrame(platform::Rect(10, 66, width - 20, 30));
    goalTerm->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    view->addSubview(goalTerm);
    // Shares its origin (10, 66) with the goal term switch. That works because viewDidLoad shows
    // the switch only for type 3 and this button only for type 15; a folder or context shows
    // neither.
    auto location = std::make_shared<platform::Button>(platform::Rect(10, 66, width - 20, 44));
    location->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    view->addSubview(location);
    // The controls reach the screen through setViews alone. With an owner of another class the
    // view is still built and returned, but nobody receives the controls.
    if (auto* screen = dynamic_cast<AddGroupController*>(owner)) screen->setViews(view, field, goalTerm, location);
    return {view};
}

}  // namespace

AddGroupController::AddGroupController(std::int32_t groupType)
    : PZNavigationBarTitleCustomViewController(PZStyle::pzStyle().pzAddGroupNIBName()),
      groupType_(groupType),
      groupsClass_(ModelUtilities::classForFieldType(groupType)) {
    // Pairs the interface file's name with the function that builds its views. It runs for every
    // new screen, and the views are not built here: the control pointers stay null until setViews
    // is called.
    registerEditorFiles("AddGroup", &buildScreen);
    if (platform::Device::isPad()) setModalPresentationStyle(platform::ModalPresentationStyle::PageSheet);
}

// Unhooks the screen from objects that others may still hold, since they keep a plain pointer to
// it. The map and popover are checked first: if another object has become their delegate
// meanwhile, that link must stay.
AddGroupController::~AddGroupController() {
    geocodeObservation_.reset();
    if (mapController_ && mapController_->delegate() == this) mapController_->setDelegate(nullptr);
    if (popover_ && popover_->delegate() == this) popover_->setDelegate(nullptr);
    if (textFieldController_) textFieldController_->setDelegate(nullptr);
    if (goalTermSegment_) goalTermSegment_->removeTarget(this);
    if (editLocationButton_) editLocationButton_->removeTarget(this);
}

std::shared_ptr<AddGroupController> AddGroupController::addGroupControllerForType(std::int32_t groupType) {
    return std::make_shared<AddGroupController>(groupType);
}

void AddGroupController::setGroupItem(std::shared_ptr<Group> group) {
    // Setting the same record again changes nothing. Without this return a second snapshot would
    // be taken after edits, and Cancel would bring back the edited values.
    if (group == groupItem_) return;
    geocodeObservation_.reset();
    groupItem_ = std::move(group);
    // The snapshot and the position flag belong to the previous record, so both are dropped before
    // the new one is looked at.
    stored_.reset();
    positionChanged_ = false;
    // A record with row id 0 was never stored, so it gets no snapshot and restoreStoredValues
    // leaves it alone on Cancel.
    if (!groupItem_ || groupItem_->rowid() == 0) return;
    StoredValues values;
    values.name = groupItem_->name();
    if (auto* goal = dynamic_cast<Goal*>(groupItem_.get())) values.level = goal->level();
    if (auto* place = dynamic_cast<Location*>(groupItem_.get())) {
        values.lat = place->lat();
        values.lon = place->lon();
        values.geocode = place->geocode();
    }
    values.dirty = groupItem_->dirty();
    // Remembers which columns were already waiting to be saved, so Cancel can tell those marks
    // from the ones this screen caused.
    values.marks = groupItem_->modifiedProperties();
    stored_ = std::move(values);
}

void AddGroupController::setPopover(std::shared_ptr<platform::PopoverController> popover) {
    // The old popover must stop pointing here before it is replaced, because the destructor only
    // looks at the current one.
    if (popover_ && popover_->delegate() == this) popover_->setDelegate(nullptr);
    popover_ = std::move(popover);
}

void AddGroupController::setViews(std::shared_ptr<platform::View> view, std::shared_ptr<platform::TextField> field,
                                  std::shared_ptr<platform::SegmentedControl> goalTerm,
                                  std::shared_ptr<platform::Button> location) {
    setView(std::move(view));
    textField_ = std::move(field);
    goalTermSegment_ = std::move(goalTerm);
    editLocationButton_ = std::move(location);
}

// --- the view ---------------------------------------------------------------------------------------------

void AddGroupController::viewDidLoad() {
    PZNavigationBarTitleCustomViewController::viewDidLoad();
    const std::string noun = nounFor(groupType_);
    // Has to run before the new record is made further down, since a null groupItem_ is what tells
    // adding from editing. For type 3 the text looked up is "Add Goal" without a record and "Edit
    // Goal" with one.
    if (!noun.empty()) setTitle(localized((groupItem_ ? "Edit " : "Add ") + noun));

    if (textField_) {
        textFieldController_ = std::make_shared<PZTextController>();
        textFieldController_->setTextField(textField_);
        textFieldController_->setDelegate(this);
        textFieldController_->view();
        textFieldController_->setPlaceholder(localized(noun));
        textFieldController_->setClearButtonMode(platform::TextFieldViewMode::WhileEditing);
    }
    if (editLocationButton_) {
        editLocationButton_->setHidden(groupType_ != kTypeLocation);
        const std::pair<const char*, unsigned> backgrounds[] = {
            {"background_disclosure_button.png", platform::ControlStateNormal},
            {"background_disclosure_button_highlighted.png", platform::ControlStateHighlighted}};
        for (const auto& [name, state] : backgrounds)
            if (auto image = platform::Image::imageNamed(name))
                editLocationButton_->setBackgroundImage(image->stretchableImageWithLeftCapWidth(19, 0), state);
        editLocationButton_->setTitle(localized("Set Location"));
        // This handler captures the plain pointer, which is valid only because the destructor
        // calls removeTarget for this button. The goal term switch below follows the same rule.
        editLocationButton_->addTarget(this, [this](platform::Control&) { editLocationAction(); },
                                       platform::ControlEventTouchUpInside);
    }
    if (groupType_ == kTypeLocation) {
        auto* place = dynamic_cast<Location*>(groupItem_.get());
        if (place && place->isValid()) {
            // A missing address and an empty one count the same. In both cases a lookup is started
            // for the valid position, and an address arriving while the record is observed reaches
            // the button through dbObjectDidChange.
            if (!place->geocode().value_or("").empty()) {
                updateLocationText();
            } else {
                PZLocationManager::sharedLocation().startGeocodeLookupForLocation(
                    std::static_pointer_cast<Location>(groupItem_));
            }
        }
    }
    // Goes through setGroupItem so that the observation, snapshot and position flag start clean
    // for the new record too. Without a class for the type groupItem_ stays null, which is why the
    // later methods test it.
    if (!groupItem_ && groupsClass_) setGroupItem(Group::groupWithName(*groupsClass_, std::string()));
    if (goalTermSegment_) {
        goalTermSegment_->setHidden(groupType_ != kTypeGoal);
        goalTermSegment_->addTarget(this, [this](platform::Control&) { segmentChanged(); },
                                    platform::ControlEventValueChanged);
    }

    // The bar buttons are not unhooked in the destructor, so their handlers hold a weak pointer. A
    // tap after the screen is gone does nothing, and a tap before that keeps the screen alive
    // until the action returns.
    auto weak = weak_from_this();
    auto act = [weak](void (AddGroupController::*action)()) {
        return [weak, action](platform::BarButtonItem&) {
            if (auto screen = std::dynamic_pointer_cast<AddGroupController>(weak.lock())) ((*screen).*action)();
        };
    };
    cancelButton_ = std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Cancel,
                                                              act(&AddGroupController::cancelAction));
    doneButton_ = std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Done,
                                                            act(&AddGroupController::saveAction));
    navigationItem().setLeftBarButtonItem(cancelButton_);
    navigationItem().setRightBarButtonItem(doneButton_);
}

void AddGroupController::viewWillAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillAppear(animated);
    if (!groupItem_) return;
    // Runs at every appearance, including the return from the map, and overwrites the field with
    // the record's name. Typed text survives that trip only because editLocationAction stores it
    // in the record first.
    if (textFieldController_) textFieldController_->setText(groupItem_->name().value_or(""));
    if (groupType_ == kTypeLocation) {
        updateLocationText();
        // The check keeps a second appearance without a disappearance in between from starting
        // another observation.
        if (!geocodeObservation_.active()) geocodeObservation_ = RecordObservation(groupItem_, this);
    } else if (auto* goal = dynamic_cast<Goal*>(groupItem_.get()); goal && groupType_ == kTypeGoal) {
        // The level serves directly as segment index: level 0 selects "Lifelong", 1 "Long-term"
        // and 2 "Short-term". The order of the titles in buildScreen must therefore match the
        // stored levels.
        goalType_ = goal->level();
        if (goalTermSegment_) goalTermSegment_->setSelectedSegmentIndex(goalType_);
    }
    if (textFieldController_) {
        textFieldController_->setLimit(static_cast<std::int32_t>(groupItem_->titleLengthLimit()));
        textFieldController_->becomeFirstResponder();
    }
}

void AddGroupController::viewWillDisappear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillDisappear(animated);
    if (textField_) textField_->resignFirstResponder();
    geocodeObservation_.reset();
    PZPlinkoraSingleton::sharedPZPlinkora().setCurrentEditingText(std::nullopt);
}

bool AddGroupController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    if (platform::Device::isPad() || !PZPrefs::lockRotation()) return true;
    return o == platform::InterfaceOrientation::Portrait;
}

void AddGroupController::updateLocationText() {
    if (!editLocationButton_) return;
    auto* place = dynamic_cast<Location*>(groupItem_.get());
    // With no record, or one that is not a location, the cast gives null and the button falls back
    // to "Set Location".
    editLocationButton_->setTitle(place && place->isValid() ? place->geocodeOrLatLon() : localized("Set Location"));
}

void AddGroupController::dbObjectDidChange(DBModelObject& object) {
    if (&object == groupItem_.get()) updateLocationText();
}

// --- actions ----------------------------------------------------------------------------------------------

void AddGroupController::takeTypedName() {
    if (groupItem_ && textFieldController_) groupItem_->setName(textFieldController_->text());
}

void AddGroupController::segmentChanged() {
    // A negative index means that no segment is selected; goalType_ then keeps its last value, so
    // no negative level reaches the record.
    if (goalTermSegment_ && goalTermSegment_->selectedSegmentIndex() >= 0)
        goalType_ = goalTermSegment_->selectedSegmentIndex();
}

// The reference held inside saveAction ends when that call returns, while the field is still
// waiting for this method's answer. The empty closure does its work by its capture alone, and it
// must be posted before saving.
bool AddGroupController::pzTextControllerShouldReturn(PZTextController&) {
    // The opener may let go of this screen, and with it of the field still
    // reporting the key: the screen is kept until the next pass of the loop.
    platform::RunLoop::main().post([keep = shared_from_this()] {});
    saveAction();
    return true;
}

void AddGroupController::saveAction() {
    // The delegate may let go of this screen while it is told.
    auto self = shared_from_this();
    takeTypedName();
    if (saveGroup()) {
        // Once saved, the old values must not come back through a later Cancel. After a failed
        // save the snapshot stays, so Cancel can still undo the edits.
        stored_.reset();
        if (auto delegate = delegate_; delegate && delegate->respondsToAddGroupViewControllerDidFinish())
            delegate->addGroupViewControllerDidFinishWithNewGroupItem(*this, groupItem_);
    }
    PZPlinkoraSingleton::sharedPZPlinkora().setCurrentEditingText(std::nullopt);
}

void AddGroupController::cancelAction() {
    auto self = shared_from_this();
    // Comes before the delegate is told, so the opener already finds the old values in an existing
    // record.
    restoreStoredValues();
    if (auto delegate = delegate_; delegate && delegate->respondsToAddGroupViewControllerDidFinish())
        delegate->addGroupViewControllerDidFinishWithNewGroupItem(*this, nullptr);
    PZPlinkoraSingleton::sharedPZPlinkora().setCurrentEditingText(std::nullopt);
}

void AddGroupController::restoreStoredValues() {
    if (!stored_ || !groupItem_) return;
    // Lists the columns written back here, and only their marks are reconsidered below. Level
    // joins for goals, and the three position columns only if the map changed them; an address
    // that merely arrived from a lookup is kept.
    std::set<std::string> restored{"name", "dirty"};
    groupItem_->setName(stored_->name);
    groupItem_->setDirty(stored_->dirty);
    if (auto* goal = dynamic_cast<Goal*>(groupItem_.get())) {
        goal->setLevel(stored_->level);
        restored.insert("level");
    }
    if (auto* place = dynamic_cast<Location*>(groupItem_.get()); place && positionChanged_) {
        place->setLat(stored_->lat);
        place->setLon(stored_->lon);
        place->setGeocode(stored_->geocode);
        restored.insert({"lat", "lon", "geocode"});
        positionChanged_ = false;
    }
    // The columns put back count as changed only when they did before.
    std::set<std::string> marks = groupItem_->modifiedProperties();
    for (const auto& column : restored)
        if (!stored_->marks.count(column)) marks.erase(column);
    // The set above is a copy, so the record's own marks are cleared and then rebuilt from it.
    groupItem_->clearModified();
    for (const auto& column : marks) groupItem_->setModifiedForKey(column);
}

void AddGroupController::editLocationAction() {
    auto* place = dynamic_cast<Location*>(groupItem_.get());
    if (!place) return;
    takeTypedName();
    mapController_ = EditLocationController::editLocationController();
    mapController_->setMapStyle(place->isValid() ? EditLocationController::kMapStyleMovePin
                                                 : EditLocationController::kMapStyleNewPin);
    mapController_->setLocationToEdit(std::static_pointer_cast<Location>(groupItem_));
    mapController_->setDelegate(this);
    presentModalViewController(mapController_, true);
}

void AddGroupController::dismissMap(EditLocationController& screen) {
    // Only the map this screen presents: never the screen itself.
    if (modalViewController() == &screen) dismissModalViewControllerAnimated(true);
}

void AddGroupController::editLocationViewControllerDidAddLocation(EditLocationController& screen,
                                                                  const std::shared_ptr<Location>&) {
    // Only the map opened last counts. The flag makes restoreStoredValues include latitude,
    // longitude and address.
    if (&screen == mapController_.get()) positionChanged_ = true;
    dismissMap(screen);
}

void AddGroupController::editLocationViewControllerDidCancel(EditLocationController& screen) { dismissMap(screen); }

// --- saving -----------------------------------------------------------------------------------------------

bool AddGroupController::saveGroup() {
    if (!groupItem_) return false;
    takeTypedName();
    // The chosen term enters the goal only here; segmentChanged merely remembers it in goalType_.
    if (auto* goal = dynamic_cast<Goal*>(groupItem_.get())) goal->setLevel(goalType_);
    // A new folder goes to the end of the manual order: if the highest number is 7, it gets 8. An
    // existing folder keeps its place.
    if (auto* folder = dynamic_cast<Folder*>(groupItem_.get());
        folder && folder->rowid() == 0 && PZPrefs::folderManualSorting())
        folder->setOrd(Folder::highestOrderNumber() + 1);

    platform::Error error;
    const std::uint32_t result = groupItem_->save(&error);
    recordID_ = groupItem_->rowid();
    // Refused, a new record not written, or a write that failed: the screen
    // stays. An existing record without an error had nothing to write.
    const bool failed = result == SyncableObject::kSaveRefused ||
                        (result == 0 && (groupItem_->rowid() == 0 || static_cast<bool>(error)));
    if (failed) {
        showSaveFailure(error);
        return false;
    }
    // Nothing was written, so no notification goes out, yet true still lets saveAction finish the
    // screen.
    if (result == 0) return true;
    auto& center = platform::NotificationCenter::defaultCenter();
    if (!PZPrefs::syncOnEditType()) center.post(NotificationSyncNow, this);
    center.post(NotificationUpdatedDataEntry, this);
    return true;
}

void AddGroupController::showSaveFailure(const platform::Error& error) {
    std::string title = localized("Not Saved");
    std::string message = localized("The item could not be saved.");
    if (error) {
        // A key missing from the error's details gives an empty string, which the joining below
        // relies on.
        auto text = [&error](const char* key) {
            auto found = error.userInfo().find(key);
            return found == error.userInfo().end() ? std::string() : found->second.stringValue();
        };
        const std::string reason = text(kErrorLocalizedFailureReasonKey);
        const std::string suggestion = text(kErrorLocalizedRecoverySuggestionKey);
        title = error.localizedDescription();
        // The line break is used only between two texts. If one is empty, the sum is simply the
        // other; if both are, the general message takes over.
        message = reason.empty() || suggestion.empty() ? reason + suggestion : reason + "\n" + suggestion;
        if (message.empty()) message = localized("The item could not be saved.");
    }
    platform::AlertView::create(title, message, nullptr, localized("OK"))->show();
}
