// libFuzzer target for the service reply reader (opt-in: configure with clang
// and -DPLINKORA_FUZZ=ON, then build fuzz_replies). The first byte picks the
// API method whose rules read the reply; the rest is the reply as received.
// The error log has no file here (its folder cannot be made), so that failed
// parses do not fill the disk.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz/FuzzFolders.hpp"
#include "platform/RunLoop.hpp"
#include "sync/Network.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    auto root = fuzzfolders::setUp("fuzz-replies");
    std::ofstream(root / "not-a-folder") << "x";
    platform::Paths::setDocuments((root / "not-a-folder" / "Documents").string());
    Network::sharedNetwork().setSilentMode(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Network& network = Network::sharedNetwork();
    network.setCurrentMethod(1 + data[0] % kMethodRegisterDevToken);
    network.parseReply(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    platform::RunLoop::main().runUntilIdle();
    return 0;
}
