#pragma once
// The fixture of the snippet tests: the platform's fresh folders and clock
// (TestEnvironment), an empty snippet store, the ignore-case switch off, and
// helpers that put settings on the shared pasteboard and build snippets and
// groups from their forms.

#include <memory>
#include <string>
#include <vector>

#include "platform/Pasteboard.hpp"
#include "platform/Value.hpp"
#include "snippets/SNPLogging.hpp"
#include "snippets/SNPSnippet.hpp"
#include "snippets/SNPSnippetGroup.hpp"
#include "snippets/SNPSnippetsController.hpp"
#include "tests/support/TestEnvironment.hpp"

class SnippetFixture : public TestEnvironment {
protected:
    void SetUp() override {
        TestEnvironment::SetUp();
        SNPSnippet::setGlobalAbbreviationModeIgnoresCase(false);
        store().reset();
        SNPLogging::logger().reset();
    }
    void TearDown() override {
        SNPSnippet::setGlobalAbbreviationModeIgnoresCase(false);
        store().reset();
        TestEnvironment::TearDown();
    }

    static SNPSnippetsController& store() { return SNPSnippetsController::snippetsController(); }

    // A snippet form with a fixed identifier.
    static platform::Value snippetForm(const std::string& uuid, const std::string& abbreviation,
                                       const std::string& text, int mode = 0) {
        return platform::Value(platform::Dictionary{{"uuidString", platform::Value(uuid)},
                                                    {"abbreviation", platform::Value(abbreviation)},
                                                    {"plainText", platform::Value(text)},
                                                    {"abbreviationMode", platform::Value(mode)}});
    }
    // A group form listing snippet identifiers.
    static platform::Value groupForm(const std::string& uuid, const std::string& name,
                                     const std::vector<std::string>& snippetIds, int expandAfterMode = 0) {
        platform::Array ids;
        for (const auto& id : snippetIds) ids.emplace_back(id);
        return platform::Value(platform::Dictionary{{"uuidString", platform::Value(uuid)},
                                                    {"name", platform::Value(name)},
                                                    {"snippetUUIDs", platform::Value(std::move(ids))},
                                                    {"expandAfterMode", platform::Value(expandAfterMode)}});
    }
    static platform::Value settingsWith(platform::Array groups, platform::Array snippets,
                                        platform::Dictionary more = {}) {
        more["groupsTE2"] = platform::Value(std::move(groups));
        more["snippetsTE2"] = platform::Value(std::move(snippets));
        return platform::Value(std::move(more));
    }
    // Puts the settings as property-list text on the shared pasteboard.
    static void share(const platform::Value& settings) {
        platform::Pasteboard::withName(SNPSnippetsController::kSettingsPasteboard, true)
            ->setString(settings.toXMLPropertyList());
    }
    // Shares the settings and loads them into a fresh store; the load's answer.
    static bool loadShared(const platform::Value& settings) {
        share(settings);
        store().clearSettings();
        return store().load();
    }
    // The abbreviations of the look-up's answers for a typed text, in order.
    static std::vector<std::string> lookUp(const std::string& typed) {
        std::vector<std::string> out;
        for (const auto& s : store().snippetsForAbbreviation(typed)) out.push_back(s->abbreviation() + "=" + s->plainText());
        return out;
    }
};
