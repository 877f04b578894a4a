#pragma once
// The location map screen. Three uses by its map style: 3 the nearby places
// with their task counts (a callout opens a place's task list); 4 dropping a
// pin for a place without a position; 5 moving the pin of a place that has
// one. The edited place is worked on as a copy; Save writes its position and
// address back into the opener's record and the opener saves it. Main thread
// only.
//
// (The map itself, its pins and the position fixes come with the map screen;
// until then the screen is titled and Save/Cancel tell the delegate.)

#include <memory>
#include <string>

#include "ui/PZNavigationBarTitleCustomViewController.hpp"

class EditLocationController;
class Location;

// The opener of the map screen; it dismisses the screen when told.
class EditLocationDelegate {
public:
    virtual ~EditLocationDelegate() = default;
    // Save: the first placed location (null when none).
    virtual void editLocationViewControllerDidAddLocation(EditLocationController& screen,
                                                          const std::shared_ptr<Location>& location) {}
    virtual void editLocationViewControllerDidCancel(EditLocationController& screen) {}
};

class EditLocationController : public PZNavigationBarTitleCustomViewController {
public:
    static constexpr int kMapStyleNearby = 3;
    static constexpr int kMapStyleNewPin = 4;
    static constexpr int kMapStyleMovePin = 5;

    explicit EditLocationController(std::string nibName = "EditLocation");

    // Interface file "EditLocation": a place's pin (the opener sets the style).
    static std::shared_ptr<EditLocationController> editLocationController();
    // Interface file "ShowLocation", style 3: the nearby places.
    static std::shared_ptr<EditLocationController> showLocationController();
    // Interface file "EditManualLocation": the manual position on a tablet.
    static std::shared_ptr<EditLocationController> editLocationControllerForiPadManualEdit();

    // Set by the opener before the view loads.
    int mapStyle() const { return mapStyle_; }
    void setMapStyle(int style) { mapStyle_ = style; }
    // The opener's record (not retained).
    std::shared_ptr<Location> locationToEdit() const { return locationToEdit_.lock(); }
    void setLocationToEdit(const std::shared_ptr<Location>& location) { locationToEdit_ = location; }
    // Not retained.
    EditLocationDelegate* delegate() const { return delegate_; }
    void setDelegate(EditLocationDelegate* delegate) { delegate_ = delegate; }
    bool iPadManualEdit() const { return iPadManualEdit_; }

    void viewDidLoad() override;
    // Writes the copy's position and address into the opener's record and
    // tells the delegate; the record is not saved here.
    virtual void saveAction();
    // Tells the delegate only.
    virtual void cancelAction();

protected:
    int mapStyle_ = 0;
    std::weak_ptr<Location> locationToEdit_;
    EditLocationDelegate* delegate_ = nullptr;
    bool iPadManualEdit_ = false;
};
