#pragma once
// Keyframe animations whose values follow a function: 100 values from
// `from` to `to`, value i = from + (to - from) * function(i / 99), linear
// between them.

#include <functional>
#include <memory>
#include <string>

#include "platform/KeyframeAnimation.hpp"

class CAKeyframeAnimationParametric {
public:
    CAKeyframeAnimationParametric() = delete;

    static constexpr int kSteps = 100;

    static std::shared_ptr<platform::KeyframeAnimation> animationWithKeyPath(
        const std::string& keyPath, const std::function<double(double)>& function, double fromValue, double toValue);
};
