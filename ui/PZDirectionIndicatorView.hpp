#pragma once
// The sort-direction indicator: an upward and a downward triangle, 7 points
// high when shown. The upward one occupies y 0 to 7 and collapses toward
// y 7; the downward one keeps the place its owner gave it and collapses
// toward its top edge. Sort types: 0 none, -1 up, 1 down. Main thread only.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ImageView.hpp"

class PZDirectionIndicatorView : public platform::View {
public:
    static constexpr double kTriangleHeight = 7;
    static constexpr double kStepSeconds = 0.15;

    PZDirectionIndicatorView() = default;
    explicit PZDirectionIndicatorView(const platform::Rect& frame) : platform::View(frame) {}
    // An indicator of that frame with its triangles built in code, as wide as
    // the view: the upward one at the top, the downward one 7 points lower;
    // both collapsed (type 0) until a type is set.
    static std::shared_ptr<PZDirectionIndicatorView> indicatorWithTriangles(const platform::Rect& frame);

    const std::shared_ptr<platform::ImageView>& northTriangle() const { return northTriangle_; }
    void setNorthTriangle(std::shared_ptr<platform::ImageView> triangle) { northTriangle_ = std::move(triangle); }
    const std::shared_ptr<platform::ImageView>& southTraingle() const { return southTraingle_; }
    void setSouthTraingle(std::shared_ptr<platform::ImageView> triangle) { southTraingle_ = std::move(triangle); }

    std::int32_t sortAccessoryType() const { return sortAccessoryType_; }
    // The terminal reads the indicator as its direction: "▲" up, "▼" down.
    std::string textPicture() const override {
        return sortAccessoryType_ == -1 ? "▲" : sortAccessoryType_ == 1 ? "▼" : "";
    }
    // Shows the type at once; other values than 0, -1 and 1 are only stored.
    void setSortAccessoryType(std::int32_t type);
    // In two steps: the triangle that goes collapses (in 0.15 s when
    // animated), then the one that comes grows (another 0.15 s). A second
    // step still pending when the type changes again is dropped.
    void setSortAccessoryType(std::int32_t type, bool animated);

private:
    void collapseNorth();
    void showNorth();
    void collapseSouth();
    void showSouth();

    std::shared_ptr<platform::ImageView> northTriangle_;
    std::shared_ptr<platform::ImageView> southTraingle_;
    std::int32_t sortAccessoryType_ = 0;
    // Counts type changes, so that a pending second step knows it is stale.
    std::uint64_t changes_ = 0;
    std::mutex lock_;
};
