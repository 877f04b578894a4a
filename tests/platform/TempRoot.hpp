#pragma once
// A fixture for platform tests that only need their own folders: a fresh
// temporary root for Paths, and a bundle folder of their own, both removed
// at the end.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/Paths.hpp"

class TempRoot : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        root_ = std::filesystem::temp_directory_path() /
                ("plinkora-platform-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(root_ / "bundle");
        platform::Paths::useRoot(root_.string());
        platform::Paths::setBundle((root_ / "bundle").string());
    }
    void TearDown() override {
        platform::Paths::useRoot("");
        platform::Paths::setBundle("");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // Writes a file under the bundle folder (folders made as needed).
    void writeBundleFile(const std::string& relative, const std::string& bytes) {
        auto path = root_ / "bundle" / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};
