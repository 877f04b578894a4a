#include "ui/PZInterfaceFiles.hpp"

#include <memory>
#include <string>
#include <vector>

#include "platform/ImageView.hpp"
#include "platform/ViewController.hpp"
#include "ui/PZStyle.hpp"

namespace {

using Objects = std::vector<std::shared_ptr<platform::Object>>;

// The two-tone backgrounds: the grouped background of a representative position.
void registerTwoToneBackgrounds() {
    const int positions[] = {0, 1, 4, 5};
    for (int position : positions) {
        for (bool highlighted : {false, true}) {
            platform::InterfaceFile::registerBuilder(
                PZStyle::twoToneCellBackgroundNIBName(position, highlighted),
                [position, highlighted](platform::Object*) -> Objects {
                    const PZStyle& style = PZStyle::pzStyle();
                    auto background = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 44));
                    background->setAutoresizingMask(platform::AutoresizingFlexibleWidth |
                                                    platform::AutoresizingFlexibleHeight);
                    auto image = style.cellBackgroundImageViewForPosition(position, highlighted);
                    image->setFrame(background->bounds());
                    image->setAutoresizingMask(platform::AutoresizingFlexibleWidth |
                                               platform::AutoresizingFlexibleHeight);
                    background->addSubview(image);
                    return {background};
                });
        }
    }
}

}  // namespace

void PZInterfaceFiles::registerInterfaceFiles() { registerTwoToneBackgrounds(); }
