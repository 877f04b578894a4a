#pragma once
// The theme: names of the list icons by list or field type and screen area.
// Screen areas: 0 the home lists, 1 the add icons (also the task's HTML form),
// 2 the sort fields, 3 the group pickers, 4 the task detail metadata.
//
// Image objects come from the platform's image layer; until the theme loads
// them, the icon operations answer the icon's file name.

#include <optional>
#include <string>

#include "platform/Image.hpp"

class PZStyle {
public:
    struct Size {
        float width = 0;
        float height = 0;
        bool operator==(const Size&) const = default;
    };

    static PZStyle& pzStyle();

    // The icon's base name (without ".png"), or none when the type has no word in that area.
    std::optional<std::string> baseFilenameForDisplayListIconForType(int type, int area) const;
    // The list icon of a type in an area: its file name, base + ".png"; empty when there is none.
    std::string displayListIconForType(int type, int area) const;
    // The file name of the area-1 icon of a field ("@2x" variant on a screen of scale 2).
    std::string fileNameForType(int type) const;
    // The point size of the area-1 icon; (0, 0) when there is none.
    Size sizeOfIconForType(int type) const;

    // The background of the button laid on a navigation bar ("add_tab_button.png",
    // stretching between caps of 22 top and bottom, 9 left and right); null
    // when the bundle has no such image.
    platform::ImageRef backgroundImageForAddButton() const;

private:
    PZStyle() = default;
};
