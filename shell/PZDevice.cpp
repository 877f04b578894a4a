/*
 * Answers questions about the device by asking the platform layer on each call, and makes and
 * keeps the installation identifier. Model names come from a fixed table, and the version text is
 * folded into one comparable number. The size methods combine the screen's bounds with
 * orientation(), whose numeric codes the portrait and landscape tests compare against.
 * uniqueIdentifier() looks on a named pasteboard first and calls createUUID() only when nothing
 * usable is stored there.
 */
#include "shell/PZDevice.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "platform/CryptoLibrary.hpp"
#include "platform/Device.hpp"
#include "platform/Pasteboard.hpp"
#include "platform/Value.hpp"
#include "platform/Window.hpp"
#include "shell/TextUtf8.hpp"

std::string PZDevice::platform() { return ::platform::Device::machine(); }

std::string PZDevice::platformString(const std::string& code) {
    static const std::map<std::string, std::string> names = {
        {"iPhone1,1", "iPhone 1G"},     {"iPhone1,2", "iPhone 3G"},     {"iPhone2,1", "iPhone 3GS"},
        {"iPhone3,1", "iPhone 4"},      {"iPhone3,3", "iPhone 4"},      {"iPhone4,1", "iPhone 4S"},
        {"iPhone5,1", "iPhone 5"},      {"iPhone5,2", "iPhone 5"},      {"iPod1,1", "iPod Touch 1G"},
        {"iPod2,1", "iPod Touch 2G"},   {"iPod3,1", "iPod Touch 3G"},   {"iPod4,1", "iPod Touch 4G"},
        {"iPod5,1", "iPod Touch 5G"},   {"iPad1,1", "iPad"},            {"iPad2,1", "iPad 2"},
        {"iPad2,2", "iPad 2"},          {"iPad2,3", "iPad 2"},          {"iPad2,4", "iPad 2"},
        {"iPad2,5", "iPad Mini"},       {"iPad2,6", "iPad Mini"},       {"iPad2,7", "iPad Mini"},
        {"iPad3,1", "iPad 3"},          {"iPad3,2", "iPad 3"},          {"iPad3,3", "iPad 3"},
        {"iPad3,4", "iPad 4"},          {"iPad3,5", "iPad 4"},          {"iPad3,6", "iPad 4"},
        {"i386", "Simulator"},          {"x86_64", "Simulator"},
    };
    // A code must match an entry exactly: "iPad2,5" answers "iPad Mini", and a code outside the
    // table leaves model() empty.
    auto it = names.find(code);
    return it == names.end() ? "" : it->second;
}

std::string PZDevice::model() { return platformString(platform()); }
bool PZDevice::multitaskingIsSupported() { return ::platform::Device::multitaskingSupported(); }
std::string PZDevice::iosVersion() { return ::platform::Device::systemVersion(); }
std::string PZDevice::systemName() { return ::platform::Device::systemName(); }
std::string PZDevice::deviceModel() { return ::platform::Device::model(); }
std::string PZDevice::deviceName() { return ::platform::Device::userName(); }

int PZDevice::orientation() {
    using ::platform::InterfaceOrientation;
    InterfaceOrientation o = ::platform::Application::deviceOrientation();
    // These three values do not tell portrait from landscape, so the status bar's orientation
    // stands in for them.
    if (o == InterfaceOrientation::Unknown || o == InterfaceOrientation::FaceUp || o == InterfaceOrientation::FaceDown)
        o = ::platform::Application::statusBarOrientation();
    return static_cast<int>(o);
}

bool PZDevice::orientationIsPortrait() {
    int o = orientation();
    return o == 1 || o == 2;
}

bool PZDevice::orientationIsLandscape() {
    int o = orientation();
    return o == 3 || o == 4;
}

float PZDevice::screenShortSideDimension() {
    ::platform::Rect bounds = ::platform::Screen::bounds();
    return static_cast<float>(std::min(bounds.width(), bounds.height()));
}

float PZDevice::screenLongSideDimension() {
    ::platform::Rect bounds = ::platform::Screen::bounds();
    return static_cast<float>(std::max(bounds.width(), bounds.height()));
}

float PZDevice::orientationWidth() {
    // With bounds of 320 by 480 this gives 320 in portrait and 480 otherwise; a code other than 1
    // or 2 takes the long side.
    return orientationIsPortrait() ? screenShortSideDimension() : screenLongSideDimension();
}

float PZDevice::verticalScreenDimension() {
    ::platform::Rect bounds = ::platform::Screen::bounds();
    // Picks a side by orientation instead of by size, so it relies on bounds that do not turn with
    // the device: 320 by 480 gives 480 in portrait and 320 otherwise.
    return static_cast<float>(orientationIsPortrait() ? bounds.height() : bounds.width());
}

long PZDevice::systemVersionNumber(const std::string& versionText) {
    std::vector<long> parts;
    std::size_t from = 0;
    while (true) {
        std::size_t dot = versionText.find('.', from);
        parts.push_back(static_cast<long>(
            ::platform::Value(versionText.substr(from, dot == std::string::npos ? std::string::npos : dot - from))
                .integerValue()));
        if (dot == std::string::npos) break;
        from = dot + 1;
    }
    // A text without a minor part reads as minor 0.
    long number = parts[0] * 10000 + (parts.size() > 1 ? parts[1] * 100 : 0);
    if (parts.size() == 3) number += parts[2];
    return number;
}

long PZDevice::systemVersion() { return systemVersionNumber(iosVersion()); }

std::string PZDevice::createUUID() {
    unsigned char b[16];
    if (!platform::randomBytes(b, sizeof b)) {
        std::FILE* f = std::fopen("/dev/urandom", "rb");
        // A short read counts as a failure like a missing device: "" is returned, never an
        // identifier built from partly filled bytes.
        if (!f || std::fread(b, 1, sizeof b, f) != sizeof b) {
            if (f) std::fclose(f);
            return "";
        }
        std::fclose(f);
    }
    // Only the six marker bits are replaced, and the other 122 stay random: 0xA7 in b[6] becomes
    // 0x47, and 0xFF in b[8] becomes 0xBF.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // variant 1
    // 32 digits, 4 hyphens and the closing zero.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

std::string PZDevice::uniqueIdentifier() {
    static const char* const kBoard = "com.plinkora.plinkora.uuid";
    static const char* const kType = "UUID";
    // One identifier for the run, whichever thread asks first: while its
    // pasteboard cannot be written (its folder full or not writable) the
    // one made is still the one answered until the process ends.
    static std::mutex lock;
    // Held from the look-up to the store, so two threads asking at once cannot each make an
    // identifier.
    std::lock_guard<std::mutex> guard(lock);
    auto board = ::platform::Pasteboard::withName(kBoard, true);
    if (board) {
        if (auto data = board->dataForType(kType)) {
            std::string text(data->bytes.begin(), data->bytes.end());
            // An empty or undecodable value counts as missing.
            if (!text.empty() && textutf8::isValid(text)) return text;
        }
    }
    // When no random bytes could be had this is "", which the check above treats as missing, so a
    // later call tries again.
    std::string identifier = createUUID();
    if (board) {
        // Stored, then kept in its file: one write.
        board->setData(::platform::Data{std::vector<std::uint8_t>(identifier.begin(), identifier.end())}, kType);
        board->setPersistent(true);
    }
    return identifier;
}
