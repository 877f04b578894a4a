#pragma once
// A keyframe animation of one animatable property, named by its key path
// ("transform.scale", "opacity"): the values it passes through in order and
// how the values between them are calculated. Headless: it describes an
// animation; nothing runs it.

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Calculation modes: values between keyframes are interpolated, or held.
inline constexpr const char* kAnimationCalculationLinear = "linear";
inline constexpr const char* kAnimationCalculationDiscrete = "discrete";

class KeyframeAnimation {
public:
    explicit KeyframeAnimation(std::string keyPath) : keyPath_(std::move(keyPath)) {}
    static std::shared_ptr<KeyframeAnimation> animationWithKeyPath(std::string keyPath) {
        return std::make_shared<KeyframeAnimation>(std::move(keyPath));
    }

    const std::string& keyPath() const { return keyPath_; }
    const std::vector<double>& values() const { return values_; }
    void setValues(std::vector<double> values) { values_ = std::move(values); }
    const std::string& calculationMode() const { return calculationMode_; }
    void setCalculationMode(std::string mode) { calculationMode_ = std::move(mode); }
    double duration() const { return duration_; }
    void setDuration(double seconds) { duration_ = seconds; }

private:
    std::string keyPath_;
    std::vector<double> values_;
    std::string calculationMode_ = kAnimationCalculationLinear;
    double duration_ = 0.25;
};

}  // namespace platform
