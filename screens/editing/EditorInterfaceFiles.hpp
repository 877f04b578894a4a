#pragma once
// The interface files of the field editors built in code: one builder serves
// the phone's file and the tablet's ("<base>_iPad"), each named with the
// theme's style postfix.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ViewController.hpp"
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
