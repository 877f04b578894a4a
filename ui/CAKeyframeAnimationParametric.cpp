/*
 * Samples a function into a keyframe animation up front, so the function is not called again after
 * the animation is returned.
 */
#include "ui/CAKeyframeAnimationParametric.hpp"

#include <vector>

std::shared_ptr<platform::KeyframeAnimation> CAKeyframeAnimationParametric::animationWithKeyPath(
    const std::string& keyPath, const std::function<double(double)>& function, double fromValue, double toValue) {
    auto animation = platform::KeyframeAnimation::animationWithKeyPath(keyPath);
    std::vector<double> values;
    values.reserve(kSteps);
    // Dividing by kSteps - 1 makes the last sample function(1). Results beyond 0 to 1 are kept:
    // from 10 to 20, a result of 1.2 gives 22.
    for (int i = 0; i < kSteps; ++i)
        values.push_back(fromValue + (toValue - fromValue) * function(static_cast<double>(i) / (kSteps - 1)));
    animation->setValues(std::move(values));
    animation->setCalculationMode(platform::kAnimationCalculationLinear);
    return animation;
}
