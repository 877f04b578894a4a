#pragma once
// The folders of a fuzz target: a fresh temporary root for documents,
// preferences and secrets, and the build's bundle (the database template).

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Paths.hpp"
#include "platform/RunLoop.hpp"

namespace fuzzfolders {

// Sets the folders up and makes this thread the main one; the root is removed at exit.
inline std::filesystem::path setUp(const char* name) {
    static std::filesystem::path root =
        std::filesystem::temp_directory_path() / (std::string("plinkora-") + name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    });
    platform::Paths::useRoot(root.string());
    platform::Paths::setBundle(PLINKORA_BUNDLE_DIR);
    platform::RunLoop::main().adoptCurrentThread();
    return root;
}

}  // namespace fuzzfolders
