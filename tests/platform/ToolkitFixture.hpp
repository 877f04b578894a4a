#pragma once
// The loop fixture with a clean view toolkit before and after each test, and
// a phone window of 320 x 480 points to put views in.

#include <memory>

#include "platform/Toolkit.hpp"
#include "platform/Window.hpp"
#include "tests/platform/LoopFixture.hpp"

class ToolkitFixture : public LoopFixture {
protected:
    void SetUp() override {
        LoopFixture::SetUp();
        platform::Toolkit::reset();
    }
    void TearDown() override {
        platform::Toolkit::reset();
        LoopFixture::TearDown();
    }

    // A bare key window holding `view` at its frame.
    std::shared_ptr<platform::Window> windowWith(std::shared_ptr<platform::View> view) {
        auto w = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 480));
        w->addSubview(std::move(view));
        platform::Application::registerWindow(w);
        return w;
    }

    // A tap at a window location: touch down, then up at the same place.
    static void tapAt(platform::Window& w, platform::Point p, double t = 1) {
        w.touchBegan(p, t);
        w.touchEnded(p, t);
    }
    // A tap in the middle of a view.
    static void tapView(platform::Window& w, const platform::View& v, double t = 1) {
        tapAt(w, v.convertPointToWindow({v.bounds().midX(), v.bounds().midY()}), t);
    }
};
