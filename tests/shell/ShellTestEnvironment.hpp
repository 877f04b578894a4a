/*
 * Pins process-wide state to known values before each test and resets the device, the string
 * tables and the alerts afterwards, so that one test's settings do not reach the next. The shared
 * environment is set up first and torn down last, which keeps it in place while the resets here
 * run. The helpers read and write whole files as raw bytes, so that a test can prepare a log or
 * look at what a logger left.
 */
#pragma once
// The shell services' fixture: the shared test environment plus a known
// device (UTC, en_US, phone "iPhone" on system 6.1), no alerts, fresh string
// tables, and the logs reopened in this test's documents folder.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/AlertView.hpp"
#include "platform/Device.hpp"
#include "platform/Paths.hpp"
#include "platform/StringTable.hpp"
#include "shell/ErrorLogger.hpp"
#include "shell/FileLoggerBase.hpp"
#include "shell/PZFileLogger.hpp"
#include "tests/support/TestEnvironment.hpp"

class ShellTest : public TestEnvironment {
protected:
    void SetUp() override {
        TestEnvironment::SetUp();
        platform::Device::reset();
        platform::Device::setTimeZoneIdentifier("UTC");
        platform::Device::setLocaleIdentifier("en_US");
        platform::Device::setPreferredLanguages({"en"});
        platform::Device::setSystemName("iPhone OS");
        platform::Device::setSystemVersion("6.1");
        platform::Device::setModel("iPhone");
        platform::Device::setMachine("iPhone5,1");
        platform::Device::setUserName("Tester");
        platform::StringTable::clearCache();
        platform::AlertView::reset();
        // The logger is shared by the whole process and not reset in TearDown, so its name and
        // limit are set again here.
        PZFileLogger& network = PZFileLogger::sharedLogger();
        network.setLogFileName("Network");
        network.setLinesLimit(300);
    }

    void TearDown() override {
        platform::AlertView::reset();
        platform::StringTable::clearCache();
        platform::Device::reset();
        TestEnvironment::TearDown();
    }

    static std::string docPath(const std::string& name) { return FileLoggerBase::documentsFile(name); }

    // A file that cannot be opened reads as an empty string, the same as an empty file.
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void writeFile(const std::string& path, const std::string& bytes) {
        // An output stream makes no folders, so with one missing the write would be lost without
        // an error.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // Every file under the test's root, read whole, joined (logs, preferences, secrets).
    std::string everyFileUnder(const std::filesystem::path& folder) const {
        std::string all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file()) all += readFile(entry.path().string()) + "\n";
        return all;
    }
};
