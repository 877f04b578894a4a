#pragma once
// The screen the terminal application shows until the real screens are
// built: a navigation bar and a table with the application's name.

#include <memory>

#include "platform/ViewController.hpp"

std::shared_ptr<platform::ViewController> makePlaceholderHome();
