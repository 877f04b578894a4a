#pragma once
// The Distance row of the sort field chooser, made from its own interface
// file "DistanceSortCell": under the title it tells where distances are
// measured from (the device's last position, or the position set by hand)
// and how old that position is, with a caution symbol when it is more than
// five minutes old or unknown.
//
// The cell redraws when the location service reports a new position and when
// the address of either position arrives; it ends those observations when it
// goes away. Main thread only.

#include <memory>
#include <string>

#include "platform/ImageView.hpp"
#include "platform/Label.hpp"
#include "store/DBModelObject.hpp"
#include "ui/PZTableViewSortableCell.hpp"

class Location;

class DistanceSortCell : public PZTableViewSortableCell, public DBModelObjectObserver {
public:
    static constexpr const char* kInterfaceFile = "DistanceSortCell";
    // A position older than this (seconds) shows the caution symbol.
    static constexpr double kFreshPositionAge = 300;

    explicit DistanceSortCell(std::string reuseIdentifier = "DistanceSortCell");
    ~DistanceSortCell() override;
    // Registers the interface file (harmless to repeat).
    static void registerInterfaceFile();

    // What creation from the interface file does: takes the two positions and
    // starts observing (the interface file's builder calls it).
    void awakeFromNib();

    // Fills the labels from the positions and the preferences.
    void updateCell();
    // Shows or hides the caution symbol; the time label starts 6 points right
    // of the symbol while it shows, else where the symbol starts.
    void showCaution(bool show);

    // "%d %@ old" of an age in seconds ("5 minutes old", "1 hour old").
    static std::string ageText(double seconds);

    const std::shared_ptr<platform::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<platform::Label>& fromLabel() const { return fromLabel_; }
    const std::shared_ptr<platform::ImageView>& cautionSymbol() const { return cautionSymbol_; }
    const std::shared_ptr<Location>& autoLocation() const { return autoLocation_; }
    const std::shared_ptr<Location>& manualLocation() const { return manualLocation_; }

    void drawRect(const platform::Rect& rect) override;
    void dbObjectDidChange(DBModelObject& object) override;

private:
    // Observes the address of the held positions (the manual one only when it has a latitude).
    void observePositions();
    // A new position from the location service.
    void positionDidUpdate();

    std::shared_ptr<platform::Label> timeLabel_;
    std::shared_ptr<platform::Label> fromLabel_;
    std::shared_ptr<platform::ImageView> cautionSymbol_;
    std::shared_ptr<Location> autoLocation_;
    std::shared_ptr<Location> manualLocation_;
    RecordObservation autoObservation_;
    RecordObservation manualObservation_;
    bool observing_ = false;
};
