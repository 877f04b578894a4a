#include "platform/Paths.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>

#include "platform/AtomicFile.hpp"
#include "platform/Console.hpp"
#include "platform/TrustedPath.hpp"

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
// build named. Either is used only where it is trusted (bundleProblem): a
// folder beside that is not is refused, never passed over for the build's.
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

// What a person can do about a bundle that is not trusted.
constexpr const char* kTrustAdvice =
    "Resources are used only from files and folders that belong to you or root and that no one else can write "
    "to, below folders that no other account can change: give them to you or root and take others' write "
    "permission away (chown, chmod go-w, and setfacl -b for the entries of an access control list), or copy the "
    "application with its bundle into a folder of your own.";

// The line for the person about `what` at `path`, refused for `problem`
// (which names the file or folder at fault: "it" when that is `path`).
std::string refusal(const std::string& what, const std::string& path, const std::string& problem) {
    const std::string fault = problem.rfind(path + " ", 0) == 0 ? "it" + problem.substr(path.size()) : problem;
    return "The " + what + " " + path + " is not used: " + fault + ". " + kTrustAdvice;
}

// Writes a refusal on the console, once for each file and reason: a
// resource is asked for again and again (a screen's page at each showing).
void tellOnce(const std::string& line) {
    static std::mutex lock;
    static auto* told = new std::set<std::string>();
    {
        std::lock_guard guard(lock);
        if (!told->insert(line).second) return;
    }
    Console::writeLine(line);
}

// The bundle folder judged, and the line for the person when it is refused.
TrustedPath::Result judgeBundle(const std::string& bundle, std::string& problem) {
    auto folder = TrustedPath::check(bundle, TrustedPath::Kind::Folder);
    problem = folder.status == TrustedPath::Status::Refused ? refusal("resources folder", bundle, folder.problem) : "";
    return folder;
}

// The resource's name in the bundle, "" for a name that would leave it.
std::string resourceName(const std::string& name, const std::string& type) {
    if (name.empty()) return {};
    fs::path relative(type.empty() ? name : name + "." + type);
    if (relative.is_absolute()) return {};
    for (const auto& part : relative)
        if (part == "..") return {};
    return relative.string();
}

std::string resourcePath(const std::string& bundle, const std::string& relative) {
    return (fs::path(bundle) / relative).string();
}

// Judges the bundle folder and then the resource `relative` in it (and
// opens the file when `open`); a refusal of either is told on the console
// and given as the error.
TrustedPath::Result judgeResource(const std::string& bundle, const std::string& relative, bool open, int* fd,
                                  Error* error) {
    if (fd) *fd = -1;
    const std::string path = resourcePath(bundle, relative);
    std::string line;
    const auto folder = judgeBundle(bundle, line);
    TrustedPath::Result result = folder;
    if (line.empty() && folder.status == TrustedPath::Status::Trusted) {
        if (open)
            *fd = TrustedPath::openFileIn(folder, relative, &result);
        else
            result = TrustedPath::checkIn(folder, relative, TrustedPath::Kind::File);
        if (result.status == TrustedPath::Status::Refused) line = refusal("resource", path, result.problem);
    }
    if (!line.empty()) {
        tellOnce(line);
        setError(error, Error(kResourceErrorDomain, kResourceRefused, line));
    } else if (result.status == TrustedPath::Status::Missing) {
        setError(error, Error(kResourceErrorDomain, kResourceMissing, "The bundle has no file " + path));
    }
    return result;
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

std::string Paths::bundleProblem() {
    std::string problem;
    judgeBundle(bundle(), problem);
    return problem;
}

std::string Paths::pathForResource(const std::string& name, const std::string& type) {
    const std::string folder = bundle(), relative = resourceName(name, type);
    if (relative.empty()) return {};
    const auto judged = judgeResource(folder, relative, false, nullptr, nullptr);
    return judged.status == TrustedPath::Status::Trusted ? resourcePath(folder, relative) : std::string();
}

namespace {

// openResource, in `folder`; the resource's path in `path`.
int openResourceIn(const std::string& folder, const std::string& name, const std::string& type, std::string& path,
                   Error* error) {
    const std::string relative = resourceName(name, type);
    if (relative.empty()) {
        setError(error, Error(kResourceErrorDomain, kResourceMissing,
                              "The resource name \"" + name + "\" leads outside the bundle " + folder));
        return -1;
    }
    path = resourcePath(folder, relative);
    int fd = -1;
    judgeResource(folder, relative, true, &fd, error);
    return fd;
}

}  // namespace

int Paths::openResource(const std::string& name, const std::string& type, Error* error) {
    std::string path;
    return openResourceIn(bundle(), name, type, path, error);
}

std::optional<std::vector<std::uint8_t>> Paths::contentsOfResource(const std::string& name, const std::string& type,
                                                                   Error* error) {
    std::string path;
    const int fd = openResourceIn(bundle(), name, type, path, error);
    if (fd < 0) return std::nullopt;
    Error reading;
    auto bytes = AtomicFile::readOpened(fd, path, &reading);
    ::close(fd);
    if (!bytes) setError(error, Error(kResourceErrorDomain, kResourceUnreadable, reading.localizedDescription()));
    return bytes;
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
