#pragma once
// Facts about the device: hardware code and model name, system version,
// screen dimensions by orientation, and the installation identifier (a UUID
// kept on the persistent named pasteboard "com.plinkora.plinkora.uuid").

#include <string>

class PZDevice {
public:
    PZDevice() = delete;

    // The hardware code ("iPad2,5").
    static std::string platform();
    // The readable name of a hardware code; "" for an unknown one.
    static std::string platformString(const std::string& code);
    // platformString of the device's code.
    static std::string model();
    static bool multitaskingIsSupported();
    // The system version text ("6.1.3").
    static std::string iosVersion();
    // major * 10000 + minor * 100 (+ patch when the text has exactly three parts).
    static long systemVersion();
    static long systemVersionNumber(const std::string& versionText);
    // The system's name, the platform's model name ("iPhone") and the device's name,
    // as the log headers show them.
    static std::string systemName();
    static std::string deviceModel();
    static std::string deviceName();

    // Orientation codes: 1, 2 portrait; 3, 4 landscape.
    static int orientation();
    static bool orientationIsPortrait();
    static bool orientationIsLandscape();
    static float screenShortSideDimension();
    static float screenLongSideDimension();
    static float verticalScreenDimension();
    static float orientationWidth();
    static bool isRetinaDisplay();

    // A new UUID: 36 characters, upper-case hexadecimal, 8-4-4-4-12.
    static std::string createUUID();
    // The installation identifier, created once and kept on the named
    // pasteboard; one for the run even while that cannot be written. Any thread.
    static std::string uniqueIdentifier();
};
