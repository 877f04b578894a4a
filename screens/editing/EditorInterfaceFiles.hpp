#pragma once
// The interface files of the field editors built in code: one builder serves
// the phone's file and the tablet's ("<base>_iPad"), each named with the
// theme's style postfix; the tablet's files share their top bar.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/NavigationController.hpp"
#include "platform/ViewController.hpp"
#include "shell/PZLocalization.hpp"
#include "ui/PZStyle.hpp"

using EditorFileBuilder = std::function<std::vector<std::shared_ptr<platform::Object>>(platform::Object* owner, bool tablet)>;

// Registers "<base><postfix>" and "<base>_iPad<postfix>" once.
inline void registerEditorFiles(const std::string& base, const EditorFileBuilder& build) {
    const std::string postfix = PZStyle::pzStyle().stylePostfix();
    for (bool tablet : {false, true}) {
        const std::string name = base + (tablet ? "_iPad" : "") + postfix;
        if (!platform::InterfaceFile::exists(name))
            platform::InterfaceFile::registerBuilder(name, [build, tablet](platform::Object* owner) { return build(owner, tablet); });
    }
}

// The root view of an editor file: 320 points wide, following its screen's size.
inline std::shared_ptr<platform::View> makeEditorRootView(double height) {
    auto view = std::make_shared<platform::View>(platform::Rect(0, 0, 320, height));
    view->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    return view;
}

// The top bar of a tablet's editor file: "Clear" at the left, then the
// screen's title (an empty plain item the screen fills) between flexible
// spaces, or, when the editor has a Done action, "Done" at the right.
struct EditorToolbar {
    std::shared_ptr<platform::Toolbar> bar;
    platform::BarButtonItemRef clear, title, done;
};

inline EditorToolbar makeEditorToolbar(std::function<void()> clearAction, std::function<void()> doneAction = {}) {
    EditorToolbar made;
    made.bar = std::make_shared<platform::Toolbar>();
    made.clear = std::make_shared<platform::BarButtonItem>(
        PZLocalization::localizedString("Clear"), platform::BarButtonItemStyle::Bordered,
        [clearAction = std::move(clearAction)](platform::BarButtonItem&) { clearAction(); });
    auto flexible = [] { return std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::FlexibleSpace); };
    if (doneAction) {
        made.done = std::make_shared<platform::BarButtonItem>(
            platform::BarButtonSystemItem::Done,
            [doneAction = std::move(doneAction)](platform::BarButtonItem&) { doneAction(); });
        made.bar->setItems({made.clear, flexible(), made.done});
    } else {
        made.title = std::make_shared<platform::BarButtonItem>("", platform::BarButtonItemStyle::Plain);
        made.bar->setItems({made.clear, flexible(), made.title, flexible()});
    }
    return made;
}
