/*
 * Fills the two labels and the caution symbol of the Distance row from either the device's last
 * position or the one set by hand, as the preference says at that moment. awakeFromNib takes both
 * positions and starts listening; after that a new fix, a changed record or a redraw leads back to
 * updateCell, which works out the texts afresh. The held positions and their record observations
 * belong together, so observePositions has to run after a position is replaced. updateCell calls
 * showCaution, which also moves the time label.
 */
#include "screens/editing/DistanceSortCell.hpp"

#include <cmath>

#include "platform/Clock.hpp"
#include "platform/Image.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/ViewController.hpp"
#include "services/PZLocationManager.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Location.hpp"
#include "ui/PZInterfaceFiles.hpp"
#include "values/PZValueText.hpp"

namespace {

// The manual position counts as set once its latitude is this far from 0.
constexpr double kManualLatitudeObserved = 0.0001;
// Bound for showing the manual position in the label, ten times smaller than the bound for
// observing its record.
constexpr double kManualLatitudeShown = 0.00001;

}  // namespace

// The symbol and the time label both start at x 195, and showCaution moves the label aside when
// the symbol is visible. Both keep to the right edge when the cell widens, while the from label
// takes the extra width.
DistanceSortCell::DistanceSortCell(std::string reuseIdentifier)
    : PZTableViewSortableCell(std::move(reuseIdentifier)),
      timeLabel_(std::make_shared<platform::Label>(platform::Rect(195, 22, 90, 15))),
      fromLabel_(std::make_shared<platform::Label>(platform::Rect(10, 22, 175, 15))),
      cautionSymbol_(std::make_shared<platform::ImageView>(platform::Image::imageNamed("distance_caution.png"))) {
    cautionSymbol_->setFrame(platform::Rect(195, 22, 14, 14));
    cautionSymbol_->setTextPicture("⚠");
    cautionSymbol_->setHidden(true);
    timeLabel_->setFont(platform::Font::systemFont(11));
    fromLabel_->setFont(platform::Font::systemFont(11));
    fromLabel_->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    cautionSymbol_->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin);
    timeLabel_->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin);
    contentView().addSubview(cautionSymbol_);
    contentView().addSubview(timeLabel_);
    contentView().addSubview(fromLabel_);
}

DistanceSortCell::~DistanceSortCell() {
    // The notification block holds a bare this, so it must be gone before the cell is.
    if (observing_) platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void DistanceSortCell::registerInterfaceFile() {
    platform::InterfaceFile::registerBuilder(kInterfaceFile, [](platform::Object* owner) {
        auto cell = std::make_shared<DistanceSortCell>();
        cell->awakeFromNib();
        if (auto* outletOwner = dynamic_cast<PZCellOutletOwner*>(owner)) outletOwner->setTableViewCell(cell);
        return std::vector<std::shared_ptr<platform::Object>>{cell};
    });
}

void DistanceSortCell::awakeFromNib() {
    autoLocation_ = PZLocationManager::sharedLocation().lastLocation();
    manualLocation_ = PZPrefs::manualLocation();
    // Guards against a second registration if the method runs again, which would handle each
    // notification twice.
    if (!observing_) {
        observing_ = true;
        platform::NotificationCenter::defaultCenter().addObserver(
            PZLocationManagerDidUpdateNotification, nullptr, [this](const platform::Notification&) { positionDidUpdate(); },
            this);
    }
    observePositions();
    updateCell();
    setNeedsDisplay();
}

void DistanceSortCell::observePositions() {
    // Assigning a new observation, or an empty one, replaces the one held for the previous
    // position.
    autoObservation_ = autoLocation_ ? RecordObservation(autoLocation_, this) : RecordObservation();
    manualObservation_ = manualLocation_ && std::abs(manualLocation_->lat()) > kManualLatitudeObserved
                             ? RecordObservation(manualLocation_, this)
                             : RecordObservation();
}

void DistanceSortCell::positionDidUpdate() {
    // The service replaces its position with each fix: follow the new one.
    autoLocation_ = PZLocationManager::sharedLocation().lastLocationWithoutLookup();
    observePositions();
    updateCell();
    setNeedsDisplay();
}

void DistanceSortCell::dbObjectDidChange(DBModelObject&) {
    updateCell();
    setNeedsDisplay();
}

void DistanceSortCell::drawRect(const platform::Rect& rect) {
    // No timer ages the text, so it is worked out again whenever the cell is drawn.
    updateCell();
    PZTableViewSortableCell::drawRect(rect);
}

// Takes the first unit whose upper bound lies above the age and cuts the count down to a whole
// number: 7199 seconds is below 86400, and 7199 / 3600 gives "1 hour old". Thirty days (2592000)
// is no longer below the day bound and reads "4 weeks old". The last row needs no singular, since
// its count starts at 7776000 / 2592000 = 3.
std::string DistanceSortCell::ageText(double seconds) {
    struct Unit {
        double below, divisor;
        const char* one;
        const char* many;
    };
    static constexpr Unit units[] = {
        {3600, 60, "minute", "minutes"},
        {86400, 3600, "hour", "hours"},
        {2592000, 86400, "day", "days"},
        {7776000, 604800, "week", "weeks"},
        {INFINITY, 2592000, "months", "months"},
    };
    for (const auto& unit : units) {
        if (seconds >= unit.below) continue;
        const auto count = static_cast<std::int64_t>(seconds / unit.divisor);
        return pzvalues::format(localized("%d %@ old"), {count, localized(count == 1 ? unit.one : unit.many)});
    }
    // Reached only by an infinite age, which is below no bound.
    return {};
}

void DistanceSortCell::updateCell() {
    if (PZPrefs::useLocationManager()) {
        if (autoLocation_ && autoLocation_->lat() != 0) {
            // A position without a timestamp counts as fixed in 1970, so it gets the caution
            // symbol and an age in months.
            const double fixedAt = autoLocation_->timestamp() ? autoLocation_->timestamp()->secondsSince1970 : 0;
            const double age = platform::Clock::shared().now() - fixedAt;
            // Exactly 300 seconds still counts as fresh.
            if (age > kFreshPositionAge) {
                showCaution(true);
                timeLabel_->setText(ageText(age));
            } else {
                showCaution(false);
                timeLabel_->setText("");
            }
            fromLabel_->setText(pzvalues::format(localized("From: %@"), {autoLocation_->geocodeOrLatLon()}));
        } else {
            showCaution(true);
            fromLabel_->setText(localized("From: Unknown"));
            timeLabel_->setText(localized("Never"));
        }
        return;
    }
    if (!manualLocation_) manualLocation_ = PZPrefs::manualLocation();
    showCaution(false);
    timeLabel_->setText(localized("(set manually)"));
    if (manualLocation_ && std::abs(manualLocation_->lat()) > kManualLatitudeShown)
        fromLabel_->setText(pzvalues::format(localized("From: %@"), {manualLocation_->geocodeOrLatLon()}));
    else
        fromLabel_->setText(localized("From: Unknown"));
}

void DistanceSortCell::showCaution(bool show) {
    cautionSymbol_->setHidden(!show);
    auto frame = timeLabel_->frame();
    const auto symbol = cautionSymbol_->frame();
    // With the symbol at 195 and 14 wide, the label starts at 215 while it shows and at 195
    // otherwise. Reading the current frame keeps this right after the cell has been resized.
    const double left = show ? symbol.x() + symbol.width() + 6 : symbol.x();
    timeLabel_->setFrame(platform::Rect(left, frame.y(), frame.width(), frame.height()));
}
