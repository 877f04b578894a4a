#include "ui/PZStyle.hpp"

#include "platform/Device.hpp"

namespace {

const char* homeWord(int type) {
    switch (type) {
        case 1: case 4097: return "folder";
        case 2: return "context";
        case 3: return "goal";
        case 4: case 13: return "startdate";
        case 5: case 6: return "duedate";
        case 7: return "repeat";
        case 8: return "length";
        case 9: return "priority";
        case 10: return "tag";
        case 11: return "status";
        case 12: return "star";
        case 14: return "alarm";
        case 15: return "location";
        case 16: return "timer";
        case 17: case 100: return "all";
        case 18: case 101: return "hotlist";
        case 19: case 102: case 4198: return "recent";
        case 20: case 103: return "setting";
        case 99: return "relative";
        case 104: return "addtask";
        case 105: return "importance";
        case 106: return "home";
        case 107: case 4196: return "notebook";
        case 117: return "search";
        case 200: return "subtask";
        default: return nullptr;
    }
}

const char* sortWord(int code) {
    static const char* words[] = {"importance", "folder", "context", "goal", "startdate", "duedate", "repeat",
                                  "length", "priority", "tag", "status", "alpha", "added", "modified",
                                  "completed", "location", "distance", nullptr, nullptr, "star", "subtask"};
    if (code < 0 || code >= int(sizeof(words) / sizeof(words[0]))) return nullptr;
    return words[code];
}

const char* fieldWord(int type) {
    // Fields 1 to 16 share the home lists' words.
    if (type >= 1 && type <= 16) return homeWord(type);
    switch (type) {
        case 0: case 22: return "importance";
        case 17: return "distance";
        case 18: return "note";
        case 19: return "added";
        case 20: return "modified";
        case 21: return "completed";
        case 99: return "relativeDate";
        case 102: return "recent";
        case 200: return "subtask";
        case 201: return "parent";
        default: return nullptr;
    }
}

}  // namespace

PZStyle& PZStyle::pzStyle() {
    static PZStyle* style = new PZStyle();
    return *style;
}

std::optional<std::string> PZStyle::baseFilenameForDisplayListIconForType(int type, int area) const {
    const char* word = nullptr;
    std::string prefix;
    switch (area) {
        case 0: word = homeWord(type); prefix = "icon_home_"; break;
        case 1: word = homeWord(type); prefix = "icon_add_"; break;
        case 2: word = sortWord(type); prefix = "icon_"; break;
        case 4: word = fieldWord(type); prefix = "icon_task_metadata_"; break;
        default: word = homeWord(type); prefix = "icon_"; break;
    }
    if (!word) return std::nullopt;
    return prefix + word;
}

std::string PZStyle::displayListIconForType(int type, int area) const {
    auto base = baseFilenameForDisplayListIconForType(type, area);
    return base ? *base + ".png" : std::string();
}

std::string PZStyle::fileNameForType(int type) const {
    auto base = baseFilenameForDisplayListIconForType(type, 1);
    if (!base) return std::string();
    return *base + (platform::Device::screenScale() == 2.0 ? "@2x.png" : ".png");
}

PZStyle::Size PZStyle::sizeOfIconForType(int type) const {
    // The size comes from the loaded image; images are not loaded yet.
    return Size{};
}

platform::ImageRef PZStyle::backgroundImageForAddButton() const {
    auto image = platform::Image::imageNamed("add_tab_button.png");
    if (!image) return nullptr;
    return image->resizableImageWithCapInsets(platform::EdgeInsets{22, 9, 22, 9});
}
