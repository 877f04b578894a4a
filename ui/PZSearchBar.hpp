#pragma once
// A search bar in the application's style: never opaque; the first time it
// is drawn its background becomes clear, the platform's bar background
// transparent, and the search field shows the task list's field image in
// place of its own. Main thread only.

#include "platform/SearchBar.hpp"

class PZSearchBar : public platform::SearchBar {
public:
    PZSearchBar();
    explicit PZSearchBar(const platform::Rect& frame);

    void drawRect(const platform::Rect& rect) override;
    // Restyled already.
    bool initialised() const { return initialised_; }

private:
    void restyle();

    bool initialised_ = false;
};
