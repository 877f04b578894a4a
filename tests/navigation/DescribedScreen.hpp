#pragma once
// A screen that describes itself as a given saved item (or as nothing), and
// a count of the posts of a notification.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "navigation/AppState.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/ViewController.hpp"

struct DescribedScreen : platform::ViewController, StateItemProtocol {
    explicit DescribedScreen(std::optional<StateItem> i) : item(std::move(i)) {}
    std::optional<StateItem> controllerState() override { return item; }
    std::optional<StateItem> item;
};

// Saves screens describing themselves as the items as the stack of the last
// exit, and reads it back as the next start does.
inline void saveStackOf(const std::vector<StateItem>& items) {
    std::vector<std::shared_ptr<platform::ViewController>> screens;
    for (const StateItem& item : items) screens.push_back(std::make_shared<DescribedScreen>(item));
    AppState::sharedAppState().saveState(screens, nullptr);
    AppState::sharedAppState().reset();
}

// How many times `name` is posted while `body` runs.
inline int postsOf(const char* name, const std::function<void()>& body) {
    int count = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        name, nullptr, [&count](const platform::Notification&) { ++count; });
    body();
    platform::NotificationCenter::defaultCenter().removeObserver(token);
    return count;
}
