#pragma once
// Where the tests find the checkout and the build: its sources, the bundle,
// and the programs that the terminal's tests start. Every test program reads
// this header first (the build passes it with -include). The folders are
// compiled into one file of the test support (BuildPaths.cpp), not into the
// command line of every test file: a compiler cache then shares every other
// file between two checkouts of the same sources in different folders.

namespace plinkora_build_paths {
const char* sourceDir();
const char* bundleDir();
const char* cliExecutable();
const char* testServiceExecutable();
}  // namespace plinkora_build_paths

#define PLINKORA_SOURCE_DIR (::plinkora_build_paths::sourceDir())
#define PLINKORA_BUNDLE_DIR (::plinkora_build_paths::bundleDir())
#define PLINKORA_CLI_EXECUTABLE (::plinkora_build_paths::cliExecutable())
#define PLINKORA_TEST_SERVICE_EXECUTABLE (::plinkora_build_paths::testServiceExecutable())
