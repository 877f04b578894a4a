#pragma once
// Where the application keeps its files. Every folder can be overridden, so
// that each test works in its own temporary folder.

#include <string>

namespace platform {

class Paths {
public:
    // Default: $XDG_DATA_HOME/plinkora/Documents, else ~/.local/share/plinkora/Documents.
    static std::string documents();
    // Default: $XDG_CONFIG_HOME/plinkora, else ~/.config/plinkora (the user-defaults file lives here).
    static std::string preferences();
    // A private folder for secrets, mode 0700 (its files are written 0600).
    // Default: <XDG data>/plinkora/Private.
    static std::string secrets();
    // What the device keeps for the application outside the application's
    // own folders (its scheduled local notifications).
    // Default: <XDG data>/plinkora/Device.
    static std::string device();
    // The read-only bundle resources (copied from resources/ at build time):
    // the folder "bundle" beside the executable, else the build's.
    static std::string bundle();
    // A temporary folder of the application's own.
    static std::string temporary();
    // The path of a bundle resource, "" when the file does not exist.
    static std::string pathForResource(const std::string& name, const std::string& type);

    // Overrides (empty restores the default). Folders are created on first use.
    static void setDocuments(const std::string& path);
    static void setPreferences(const std::string& path);
    static void setSecrets(const std::string& path);
    static void setDevice(const std::string& path);
    static void setBundle(const std::string& path);
    static void setTemporary(const std::string& path);
    // Points documents, preferences, secrets, device and temporary at subfolders of root.
    static void useRoot(const std::string& root);
};

}  // namespace platform
