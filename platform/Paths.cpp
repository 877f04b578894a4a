#include "platform/Paths.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace platform {

namespace fs = std::filesystem;

namespace {

struct Overrides {
    std::mutex mutex;
    std::string documents, preferences, secrets, device, bundle, temporary;
};

Overrides& overrides() {
    static auto* o = new Overrides;
    return *o;
}

fs::path systemTemporary() {
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : tmp;
}

std::string home() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return systemTemporary().string();
}

// An XDG base folder: the variable when it holds an absolute path, else the fallback under HOME.
std::string xdg(const char* variable, const char* fallback) {
    if (const char* v = std::getenv(variable); v && v[0] == '/') return v;
    return home() + "/" + fallback;
}

std::string dataHome() { return xdg("XDG_DATA_HOME", ".local/share") + "/plinkora"; }

std::string ensureFolder(const std::string& path, mode_t privateMode = 0) {
    std::error_code ec;
    fs::create_directories(path, ec);
    // Not through a link: its target is not ours to change.
    if (privateMode) {
        if (const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); fd >= 0) {
            ::fchmod(fd, privateMode);
            ::close(fd);
        }
    }
    return path;
}

// The default temporary folder: <system temp>/plinkora-<uid>, private to the user. When
// that name is taken by something we do not own (or a link), a fresh private folder is
// made instead and kept for the life of the process.
std::string defaultTemporary() {
    std::string base = (systemTemporary() / ("plinkora-" + std::to_string(::getuid()))).string();
    struct stat st {};
    if (::lstat(base.c_str(), &st) != 0) ::mkdir(base.c_str(), 0700);
    if (::lstat(base.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        (st.st_mode & 0077) == 0)
        return base;
    static const std::string fallback = [&] {
        std::string pattern = base + "-XXXXXX";
        return ::mkdtemp(pattern.data()) ? pattern : base;
    }();
    return fallback;
}

// The bundle travels with the executable: the folder "bundle" beside it
// (where the build puts both, and where a copy of the two has it, as for
// an account that cannot enter the build's folders), else the folder the
// build named.
std::string defaultBundle() {
#ifdef PLINKORA_BUNDLE_DIR
    static const std::string named = PLINKORA_BUNDLE_DIR;
#else
    static const std::string named = "resources";
#endif
    static const std::string found = [] {
        std::error_code ec;
        const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
        if (ec || !executable.is_absolute()) return named;
        const fs::path beside = executable.parent_path() / "bundle";
        if (!fs::is_directory(beside, ec) || fs::equivalent(beside, named, ec)) return named;
        return beside.string();
    }();
    return found;
}

std::string current(std::string Overrides::*member, const std::string& fallback) {
    auto& o = overrides();
    std::lock_guard lock(o.mutex);
    const std::string& set = o.*member;
    return set.empty() ? fallback : set;
}

void assign(std::string Overrides::*member, const std::string& path) {
    auto& o = overrides();
    std::lock_guard lock(o.mutex);
    o.*member = path;
}

}  // namespace

std::string Paths::documents() {
    return ensureFolder(current(&Overrides::documents, dataHome() + "/Documents"));
}

std::string Paths::preferences() {
    return ensureFolder(current(&Overrides::preferences, xdg("XDG_CONFIG_HOME", ".config") + "/plinkora"));
}

std::string Paths::secrets() {
    return ensureFolder(current(&Overrides::secrets, dataHome() + "/Private"), 0700);
}

std::string Paths::device() { return ensureFolder(current(&Overrides::device, dataHome() + "/Device")); }

std::string Paths::bundle() { return current(&Overrides::bundle, defaultBundle()); }

std::string Paths::temporary() {
    std::string set = current(&Overrides::temporary, {});
    return set.empty() ? defaultTemporary() : ensureFolder(set, 0700);
}

std::string Paths::pathForResource(const std::string& name, const std::string& type) {
    if (name.empty()) return {};
    fs::path relative(type.empty() ? name : name + "." + type);
    if (relative.is_absolute()) return {};
    for (const auto& part : relative)
        if (part == "..") return {};
    fs::path full = fs::path(bundle()) / relative;
    std::error_code ec;
    return fs::is_regular_file(full, ec) ? full.string() : std::string();
}

void Paths::setDocuments(const std::string& path) { assign(&Overrides::documents, path); }
void Paths::setPreferences(const std::string& path) { assign(&Overrides::preferences, path); }
void Paths::setSecrets(const std::string& path) { assign(&Overrides::secrets, path); }
void Paths::setDevice(const std::string& path) { assign(&Overrides::device, path); }
void Paths::setBundle(const std::string& path) { assign(&Overrides::bundle, path); }
void Paths::setTemporary(const std::string& path) { assign(&Overrides::temporary, path); }

void Paths::useRoot(const std::string& root) {
    if (root.empty()) {
        setDocuments({});
        setPreferences({});
        setSecrets({});
        setDevice({});
        setTemporary({});
        return;
    }
    setDocuments(root + "/Documents");
    setPreferences(root + "/Preferences");
    setSecrets(root + "/Private");
    setDevice(root + "/Device");
    setTemporary(root + "/tmp");
}

}  // namespace platform
