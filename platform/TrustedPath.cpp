#include "platform/TrustedPath.hpp"

#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

namespace {

// As the kernel allows on one path.
constexpr int kMostLinks = 40;

// The names of a path, without the empty ones and ".".
std::deque<std::string> namesOf(const std::string& path) {
    std::deque<std::string> names;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        std::string name = path.substr(at, slash - at);
        if (!name.empty() && name != ".") names.push_back(std::move(name));
        at = slash + 1;
    }
    return names;
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// A buffer for the reentrant account and group look-ups, grown while they ask for more.
template <class Lookup>
bool lookUp(std::vector<char>& buffer, Lookup lookup) {
    buffer.resize(4096);
    for (;;) {
        const int code = lookup(buffer.data(), buffer.size());
        if (code != ERANGE) return code == 0;
        if (buffer.size() >= (1u << 20)) return false;
        buffer.resize(buffer.size() * 2);
    }
}

struct Account {
    std::string name;
    gid_t group = 0;
};

std::optional<Account> accountOf(uid_t uid) {
    passwd entry {};
    passwd* found = nullptr;
    std::vector<char> buffer;
    if (!lookUp(buffer, [&](char* b, std::size_t n) { return ::getpwuid_r(uid, &entry, b, n, &found); }) || !found)
        return std::nullopt;
    return Account{found->pw_name ? found->pw_name : "", found->pw_gid};
}

// "nobody, uid 65534", or "uid 4321" for a number no account has.
std::string describeAccount(uid_t uid) {
    const auto account = accountOf(uid);
    const std::string number = "uid " + std::to_string(uid);
    return account && !account->name.empty() ? account->name + ", " + number : number;
}

std::string describeGroup(gid_t gid) {
    group entry {};
    group* found = nullptr;
    std::vector<char> buffer;
    const std::string number = "gid " + std::to_string(gid);
    if (lookUp(buffer, [&](char* b, std::size_t n) { return ::getgrgid_r(gid, &entry, b, n, &found); }) && found &&
        found->gr_name && *found->gr_name)
        return std::string(found->gr_name) + ", " + number;
    return number;
}

// The permission bits as chmod takes them ("0777", "1777").
std::string modeText(mode_t mode) {
    std::string text;
    for (int shift = 9; shift >= 0; shift -= 3) text += static_cast<char>('0' + ((mode >> shift) & 7));
    return text;
}

// A named entry of an access control list as the person reads it: "user
// nobody, uid 65534", "group staff, gid 50", or the number alone when no
// account or group has it.
std::string describeEntry(const char* kind, const std::string& described) {
    return described.rfind("uid ", 0) == 0 || described.rfind("gid ", 0) == 0 ? described
                                                                              : kind + (" " + described);
}

// Who besides its owner the access control list of a file or folder lets
// write, as the kernel grants it: the mask limits the owning group's entry
// and every named one.
struct ListWriters {
    // Why the list could not be read; "" when it was, or when the file
    // system keeps none (the mode then says all).
    std::string error;
    // Whether the owning group can write; none when the list has no mask,
    // as the mode's group bits then say it (with a mask, they are the mask's).
    std::optional<bool> group;
    // The named accounts and groups that can write, but the person's own
    // (the person, root, the person's private group): "uid 4322; gid 4323".
    std::string named;
};

// The access list (not a folder's default list: that one only gives the
// files made in it later theirs, and each file read is judged by its own)
// of the file open as `fd`, else of the one at `at`.
ListWriters writersThroughList(const std::string& at, int fd, uid_t user) {
    ListWriters writers;
    acl_t list = fd >= 0 ? ::acl_get_fd(fd) : ::acl_get_file(at.c_str(), ACL_TYPE_ACCESS);
    if (!list) {
        if (errno != ENOTSUP && errno != ENOSYS) writers.error = std::strerror(errno);
        return writers;
    }
    bool groupWrites = false, hasMask = false, maskWrites = true;
    struct Named {
        acl_tag_t tag;
        id_t id;
    };
    std::vector<Named> writingNamed;
    acl_entry_t entry = nullptr;
    int got = ::acl_get_entry(list, ACL_FIRST_ENTRY, &entry);
    for (; got == 1; got = ::acl_get_entry(list, ACL_NEXT_ENTRY, &entry)) {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        acl_permset_t permissions = nullptr;
        if (::acl_get_tag_type(entry, &tag) != 0 || ::acl_get_permset(entry, &permissions) != 0) {
            writers.error = std::strerror(errno);
            break;
        }
        const bool writes = ::acl_get_perm(permissions, ACL_WRITE) == 1;
        if (tag == ACL_MASK) {
            hasMask = true;
            maskWrites = writes;
        } else if (tag == ACL_GROUP_OBJ) {
            groupWrites = writes;
        } else if ((tag == ACL_USER || tag == ACL_GROUP) && writes) {
            void* qualifier = ::acl_get_qualifier(entry);
            if (!qualifier) {
                writers.error = std::strerror(errno);
                break;
            }
            const id_t id = tag == ACL_USER ? *static_cast<uid_t*>(qualifier) : *static_cast<gid_t*>(qualifier);
            ::acl_free(qualifier);
            writingNamed.push_back({tag, id});
        }
    }
    if (got < 0 && writers.error.empty()) writers.error = std::strerror(errno);
    ::acl_free(list);
    if (!writers.error.empty()) return writers;
    if (hasMask) writers.group = groupWrites && maskWrites;
    if (!maskWrites) return writers;
    for (const Named& named : writingNamed) {
        std::string described;
        if (named.tag == ACL_USER && named.id != user && named.id != 0)
            described = describeEntry("user", describeAccount(named.id));
        else if (named.tag == ACL_GROUP && !TrustedPath::isPrivateGroup(named.id, user))
            described = describeEntry("group", describeGroup(named.id));
        if (!described.empty()) writers.named += (writers.named.empty() ? "" : "; ") + described;
    }
    return writers;
}

// Why another account than `user` or root could change what `info`
// describes at `at` (open as `fd`, when it is not -1), or "".
// `passedThrough`: a folder on the way to what is judged, which may be
// open to others when it has the sticky bit.
std::string problemWith(const std::string& at, const struct stat& info, uid_t user, bool passedThrough,
                        int fd = -1) {
    const bool link = S_ISLNK(info.st_mode);
    if (info.st_uid != user && info.st_uid != 0)
        return (link ? "the link " : "") + at + " belongs to another account (" + describeAccount(info.st_uid) + ")";
    // A link's own bits are always 0777, and only its owner can change it.
    if (link) return "";
    if (passedThrough && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX)) return "";
    const ListWriters list = writersThroughList(at, fd, user);
    if (!list.error.empty()) return at + " has an access control list that cannot be read (" + list.error + ")";
    std::string problem;
    if (info.st_mode & S_IWOTH)
        problem = at + " can be written by other accounts (mode " + modeText(info.st_mode) + ")";
    else if (list.group.value_or((info.st_mode & S_IWGRP) != 0) && !TrustedPath::isPrivateGroup(info.st_gid, user))
        problem = at + " can be written by its group (" + describeGroup(info.st_gid) +
                  "), which is not yours alone (mode " + modeText(info.st_mode) + ")";
    else if (!list.named.empty())
        problem = at + " can be written by other accounts through its access control list (" + list.named + ")";
    else
        return "";
    if (passedThrough)
        problem += " and has no sticky bit, so they can put something else in the place of what it holds";
    return problem;
}

TrustedPath::Result refused(std::string problem) {
    TrustedPath::Result result;
    result.status = TrustedPath::Status::Refused;
    result.problem = std::move(problem);
    return result;
}

}  // namespace

bool TrustedPath::isPrivateGroup(gid_t groupID, uid_t user) {
    // Looked up once for each group and user: an enumeration of the
    // accounts can be long, and the groups do not change under a process.
    static std::mutex lock;
    static auto* known = new std::map<std::pair<gid_t, uid_t>, bool>();
    std::lock_guard guard(lock);
    if (auto it = known->find({groupID, user}); it != known->end()) return it->second;
    const bool answer = [&] {
        const auto account = accountOf(user);
        if (!account) return false;
        group entry {};
        group* found = nullptr;
        std::vector<char> buffer;
        if (!lookUp(buffer, [&](char* b, std::size_t n) { return ::getgrgid_r(groupID, &entry, b, n, &found); }) ||
            !found)
            return false;
        bool member = account->group == groupID;
        for (char** name = found->gr_mem; name && *name; ++name) {
            if (account->name != *name) return false;
            member = true;
        }
        if (!member) return false;
        // No other account has it as its own group. The enumeration's
        // place is the process's; only this look-up (under the lock) moves it.
        bool shared = false;
        passwd other {};
        passwd* next = nullptr;
        std::vector<char> otherBuffer(16384);
        ::setpwent();
        for (;;) {
            const int code = ::getpwent_r(&other, otherBuffer.data(), otherBuffer.size(), &next);
            if (code == ERANGE && otherBuffer.size() < (1u << 20)) {
                otherBuffer.resize(otherBuffer.size() * 2);
                continue;
            }
            if (code != 0 || !next) break;
            if (next->pw_gid == groupID && next->pw_uid != user) {
                shared = true;
                break;
            }
        }
        ::endpwent();
        return !shared;
    }();
    known->emplace(std::make_pair(groupID, user), answer);
    return answer;
}

namespace {

// Walks the names `pending` from `current` (a folder already judged, no
// link in it), judging each thing met.
TrustedPath::Result walk(std::string current, std::deque<std::string> pending, TrustedPath::Kind kind,
                         uid_t user) {
    TrustedPath::Result result;
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0) return result;
    int links = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.front());
        pending.pop_front();
        if (name == "..") {
            current = parentOf(current);
            // Back in a folder judged as one passed through: judged again as the one named.
            if (pending.empty()) {
                if (::lstat(current.c_str(), &info) != 0) return result;
                if (std::string problem = problemWith(current, info, user, false); !problem.empty())
                    return refused(std::move(problem));
            }
            continue;
        }
        const std::string at = joined(current, name);
        if (::lstat(at.c_str(), &info) != 0) return result;
        // A name below what is no folder names nothing.
        if (!pending.empty() && !S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode)) return result;
        if (std::string problem = problemWith(at, info, user, !pending.empty()); !problem.empty())
            return refused(std::move(problem));
        if (S_ISLNK(info.st_mode)) {
            if (++links > kMostLinks) return refused(at + " leads through more than 40 symbolic links");
            std::vector<char> target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
            const ssize_t length = ::readlink(at.c_str(), target.data(), target.size());
            if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return result;
            const std::string leadsTo(target.data(), static_cast<std::size_t>(length));
            std::deque<std::string> names = namesOf(leadsTo);
            pending.insert(pending.begin(), names.begin(), names.end());
            if (leadsTo.front() == '/') current = std::string(1, '/');  // (assigning the literal trips GCC 12's -Wrestrict at -O3)
            // A link to "/" alone, the last name: "/" is what is named.
            if (pending.empty()) {
                if (::lstat(current.c_str(), &info) != 0) return result;
                if (std::string problem = problemWith(current, info, user, false); !problem.empty())
                    return refused(std::move(problem));
            }
            continue;
        }
        current = at;
    }
    if (kind == TrustedPath::Kind::File ? !S_ISREG(info.st_mode) : !S_ISDIR(info.st_mode)) return result;
    result.status = TrustedPath::Status::Trusted;
    result.resolved = current;
    result.info = info;
    return result;
}

}  // namespace

TrustedPath::Result TrustedPath::check(const std::string& path, Kind kind, uid_t user) {
    if (path.empty()) return Result{};
    std::string absolute = path;
    if (path.front() != '/') {
        std::vector<char> folder(4096);
        while (!::getcwd(folder.data(), folder.size())) {
            if (errno != ERANGE || folder.size() >= (1u << 20)) return Result{};
            folder.resize(folder.size() * 2);
        }
        absolute = joined(folder.data(), path);
    }
    std::deque<std::string> pending = namesOf(absolute);
    struct stat info {};
    if (::lstat("/", &info) != 0) return Result{};
    if (std::string problem = problemWith("/", info, user, !pending.empty()); !problem.empty())
        return refused(std::move(problem));
    return walk("/", std::move(pending), kind, user);
}

TrustedPath::Result TrustedPath::checkIn(const Result& folder, const std::string& relative, Kind kind, uid_t user) {
    if (folder.status != Status::Trusted || !S_ISDIR(folder.info.st_mode)) return folder;
    if (!relative.empty() && relative.front() == '/') return check(relative, kind, user);
    std::deque<std::string> pending = namesOf(relative);
    // The folder itself, named: as check judged it.
    if (pending.empty()) return kind == Kind::Folder ? folder : Result{};
    return walk(folder.resolved, std::move(pending), kind, user);
}

int TrustedPath::openFile(const std::string& path, Result* result, uid_t user) {
    return openChecked(check(path, Kind::File, user), result, user);
}

int TrustedPath::openFileIn(const Result& folder, const std::string& relative, Result* result, uid_t user) {
    return openChecked(checkIn(folder, relative, Kind::File, user), result, user);
}

int TrustedPath::openChecked(Result walked, Result* result, uid_t user) {
    auto answer = [&](Result r, int fd) {
        if (result) *result = std::move(r);
        return fd;
    };
    if (walked.status != Status::Trusted) return answer(std::move(walked), -1);
    // No folder on the way can be changed by another account, so the name
    // still leads where the walk went; what is opened is judged again all the same.
    const int fd = ::open(walked.resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return answer(Result{}, -1);
    struct stat opened {};
    std::string problem;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return answer(Result{}, -1);
    }
    if (opened.st_dev != walked.info.st_dev || opened.st_ino != walked.info.st_ino)
        problem = walked.resolved + " was replaced while it was being opened";
    else
        problem = problemWith(walked.resolved, opened, user, false, fd);
    if (!problem.empty()) {
        ::close(fd);
        return answer(refused(std::move(problem)), -1);
    }
    walked.info = opened;
    return answer(std::move(walked), fd);
}

}  // namespace platform
