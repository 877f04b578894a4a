#pragma once
// The fixture of the screen base, text entry and small control tests: a
// clean view toolkit, the coordinator's modal flag and editing text cleared,
// plain font metrics (every character 10 points wide, a line 20 points high)
// and string tables in a bundle of the test's own.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Font.hpp"
#include "platform/Paths.hpp"
#include "platform/StringTable.hpp"
#include "platform/SystemSound.hpp"
#include "tests/platform/ToolkitFixture.hpp"

// Every character 10 points wide (marks and line breaks nothing), lines 20 points high.
class PlainMetrics : public platform::FontMetrics {
public:
    double advance(const platform::Font&, char32_t c) const override { return c == U'\n' ? 0 : 10; }
    double lineHeight(const platform::Font&) const override { return 20; }
};

class ControlsFixture : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        platform::FontMetrics::setShared(std::make_shared<PlainMetrics>());
        coordinator().setModalViewShowing(false);
        coordinator().setCurrentEditingText(std::nullopt);
    }
    void TearDown() override {
        coordinator().setModalViewShowing(false);
        coordinator().setCurrentEditingText(std::nullopt);
        platform::StringTable::clearCache();
        ToolkitFixture::TearDown();
    }

    static PZPlinkoraSingleton& coordinator() { return PZPlinkoraSingleton::sharedPZPlinkora(); }
    static int vibrations() { return platform::SystemSound::shared().vibrations(); }

    // A string table of the own bundle.
    void addStrings(const std::string& language, const std::string& strings) {
        auto folder = ownBundle() / (language + ".lproj");
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "Localizable.strings") << strings;
        platform::StringTable::clearCache();
    }
};
