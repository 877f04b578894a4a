#include "tests/support/BuildPaths.hpp"

// The build passes the folders and programs to this file alone (see
// BuildPaths.hpp); the names are the build's own, hence the other macros.
namespace plinkora_build_paths {
const char* sourceDir() { return PLINKORA_BUILD_SOURCE_DIR; }
const char* bundleDir() { return PLINKORA_BUILD_BUNDLE_DIR; }
const char* cliExecutable() { return PLINKORA_BUILD_CLI_EXECUTABLE; }
const char* testServiceExecutable() { return PLINKORA_BUILD_TEST_SERVICE_EXECUTABLE; }
}  // namespace plinkora_build_paths
