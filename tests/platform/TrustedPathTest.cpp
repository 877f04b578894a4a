// The check of who can have put a file or folder where it is, on real files
// and folders: owners, modes, access control lists, sticky folders, and
// symbolic links.

#include <fcntl.h>
#include <sys/acl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/TrustedPath.hpp"
#include "tests/platform/TempRoot.hpp"

using platform::TrustedPath;
namespace fs = std::filesystem;

namespace {

using Status = TrustedPath::Status;
using Kind = TrustedPath::Kind;

// Accounts and a group no entry names, which only root can give files to.
constexpr uid_t kPerson = 4321, kOther = 4322;
constexpr gid_t kStrangers = 4323;

// A table: what is made in the case's folder, the path judged, and the answer.
struct Case {
    const char* name;
    bool needsRoot;   // gives files to other accounts or groups
    std::function<void()> make;
    const char* judged;   // relative to the temporary root
    Kind kind;
    Status status;
    const char* fault;    // Refused: the path the problem names as at fault, relative to the root
    const char* says;
};

class TrustedPathTest : public TempRoot {
protected:
    // Whose the files are: the person judged for, root, or another account.
    enum Owner { Person, Root, Other };

    static bool asRoot() { return ::geteuid() == 0; }
    // Run as root, the person is an account of its own (kPerson), so that
    // root's files and the person's differ; else the person is this process's.
    static uid_t person() { return asRoot() ? kPerson : ::geteuid(); }
    static uid_t uidOf(Owner owner) { return owner == Person ? person() : owner == Root ? 0 : kOther; }

    fs::path folder(const std::string& relative, Owner owner = Person, mode_t mode = 0755) {
        const fs::path at = root() / relative;
        fs::create_directories(at);
        give(at, owner, mode);
        return at;
    }
    fs::path file(const std::string& relative, Owner owner = Person, mode_t mode = 0644,
                  const std::string& text = "text") {
        const fs::path at = root() / relative;
        fs::create_directories(at.parent_path());
        std::ofstream(at) << text;
        give(at, owner, mode);
        return at;
    }
    fs::path link(const std::string& relative, const std::string& target, Owner owner = Person) {
        const fs::path at = root() / relative;
        fs::create_directories(at.parent_path());
        fs::create_symlink(target, at);
        if (asRoot()) {
            EXPECT_EQ(::lchown(at.c_str(), uidOf(owner), static_cast<gid_t>(-1)), 0);
        }
        return at;
    }
    // Makes and judges each case in turn (for `person()`), each in a fresh
    // folder; the names of those skipped, as only root can make them.
    std::string judgeEach(const std::vector<Case>& cases) {
        std::string skipped;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            if (c.needsRoot && !asRoot()) {
                skipped += std::string(skipped.empty() ? "" : "; ") + c.name;
                continue;
            }
            for (const char* made : {"a", "o", "t"}) fs::remove_all(root() / made);
            c.make();
            const auto result = TrustedPath::check((root() / c.judged).string(), c.kind, person());
            EXPECT_EQ(result.status, c.status) << result.problem;
            if (c.status == Status::Refused) {
                EXPECT_NE(result.problem.find((root() / c.fault).string()), std::string::npos) << result.problem;
                EXPECT_NE(result.problem.find(c.says), std::string::npos) << result.problem;
            }
            if (c.status == Status::Trusted) {
                EXPECT_EQ(fs::path(result.resolved), fs::canonical(root() / c.judged)) << "every link followed";
                struct stat st {};
                EXPECT_EQ(::lstat(result.resolved.c_str(), &st), 0);
                EXPECT_FALSE(S_ISLNK(st.st_mode));
            }
        }
        return skipped;
    }
    // The owner and mode (set after the owner, which can clear bits).
    void give(const fs::path& at, Owner owner, mode_t mode) {
        if (asRoot()) {
            EXPECT_EQ(::chown(at.c_str(), uidOf(owner), static_cast<gid_t>(-1)), 0);
        }
        EXPECT_EQ(::chmod(at.c_str(), mode), 0);
    }
    // Gives `at` the access control list `text`, in the short form setfacl
    // takes ("u::rw,u:4322:rw,g::r,m::rw,o::r"); with `folderDefault`, as
    // the folder's default list. "" when it did, else why not.
    static std::string setList(const fs::path& at, const std::string& text, bool folderDefault = false) {
        acl_t list = ::acl_from_text(text.c_str());
        if (!list) return "the list " + text + " was not understood";
        const int set = ::acl_set_file(at.c_str(), folderDefault ? ACL_TYPE_DEFAULT : ACL_TYPE_ACCESS, list);
        const int error = errno;
        ::acl_free(list);
        return set == 0 ? "" : "cannot set an access control list on " + at.string() + ": " + std::strerror(error);
    }
};

TEST_F(TrustedPathTest, OwnersModesAndStickyFoldersDecideWhatIsTrusted) {
    using O = TrustedPathTest::Owner;
    const std::vector<Case> cases = {
        {"the person's file in the person's folder", false,
         [&] { folder("a", O::Person); file("a/f"); }, "a/f", Kind::File, Status::Trusted, "", ""},
        {"root's file in root's folder", true,
         [&] { folder("a", O::Root); file("a/f", O::Root); }, "a/f", Kind::File, Status::Trusted, "", ""},
        {"another account's file", true,
         [&] { folder("a"); file("a/f", O::Other); }, "a/f", Kind::File, Status::Refused, "a/f",
         "belongs to another account (uid 4322)"},
        {"a file every account can write", false,
         [&] { folder("a"); file("a/f", O::Person, 0666); }, "a/f", Kind::File, Status::Refused, "a/f",
         "can be written by other accounts (mode 0666)"},
        {"a file its group can write, the group not the person's own", true,
         [&] {
             folder("a"); file("a/f", O::Person, 0664);
             EXPECT_EQ(::chown((root() / "a/f").c_str(), static_cast<uid_t>(-1), kStrangers), 0);
         },
         "a/f", Kind::File, Status::Refused, "a/f", "can be written by its group (gid 4323)"},
        {"a file its group can only read", true,
         [&] {
             folder("a"); file("a/f", O::Person, 0640);
             EXPECT_EQ(::chown((root() / "a/f").c_str(), static_cast<uid_t>(-1), kStrangers), 0);
         },
         "a/f", Kind::File, Status::Trusted, "", ""},
        {"the person's file in another account's folder", true,
         [&] { folder("a", O::Other); file("a/f"); }, "a/f", Kind::File, Status::Refused, "a",
         "belongs to another account"},
        {"a file in a folder every account can write, without the sticky bit", false,
         [&] { folder("a", O::Person, 0777); file("a/f"); }, "a/f", Kind::File, Status::Refused, "a",
         "can be written by other accounts (mode 0777) and has no sticky bit"},
        {"the person's file in a sticky folder every account can write", false,
         [&] { folder("a", O::Person, 01777); file("a/f"); }, "a/f", Kind::File, Status::Trusted, "", ""},
        {"the person's folder in root's sticky folder", true,
         [&] { folder("t", O::Root, 01777); folder("t/b"); file("t/b/f"); }, "t/b", Kind::Folder, Status::Trusted,
         "", ""},
        {"another account's folder in root's sticky folder", true,
         [&] { folder("t", O::Root, 01777); folder("t/b", O::Other); file("t/b/f"); }, "t/b/f", Kind::File,
         Status::Refused, "t/b", "belongs to another account"},
        {"another account's file in a sticky folder", true,
         [&] { folder("a", O::Person, 01777); file("a/f", O::Other); }, "a/f", Kind::File, Status::Refused, "a/f",
         "belongs to another account"},
        {"a folder judged itself, every account can write it, sticky", false,
         [&] { folder("a", O::Person, 01777); }, "a", Kind::Folder, Status::Refused, "a",
         "can be written by other accounts (mode 1777)"},
        {"a folder judged itself, every account can write it", false,
         [&] { folder("a", O::Person, 0777); }, "a", Kind::Folder, Status::Refused, "a",
         "can be written by other accounts (mode 0777)"},
        {"a folder judged through its name and \"..\"", false,
         [&] { folder("a", O::Person, 0777); folder("a/b"); }, "a/b/..", Kind::Folder, Status::Refused, "a",
         "(mode 0777)"},
        {"nothing there", false, [&] { folder("a"); }, "a/missing", Kind::File, Status::Missing, "", ""},
        {"a folder asked for as a file", false, [&] { folder("a/b"); }, "a/b", Kind::File, Status::Missing, "", ""},
        {"a file asked for as a folder", false, [&] { file("a/f"); }, "a/f", Kind::Folder, Status::Missing, "", ""},
        {"a name below a file", false, [&] { file("a/f"); }, "a/f/g", Kind::File, Status::Missing, "", ""},
    };
    const std::string skipped = judgeEach(cases);
    if (!skipped.empty()) GTEST_SKIP() << "only root can give files to other accounts and groups: " << skipped;
}

// A link is judged where it leads, the link itself by its owner: in the
// folder or as the folder, to a file inside or outside it.
TEST_F(TrustedPathTest, ALinkIsJudgedByWhereItLeadsAndByItsOwner) {
    using O = TrustedPathTest::Owner;
    const std::vector<Case> cases = {
        {"a link to the person's file beside it", false,
         [&] { folder("a"); file("a/f"); link("a/l", "f"); }, "a/l", Kind::File, Status::Trusted, "", ""},
        {"a link leading out of the folder to the person's file", false,
         [&] { folder("a"); folder("o"); file("o/f"); link("a/l", "../o/f"); }, "a/l", Kind::File,
         Status::Trusted, "", ""},
        {"a link leading out of the folder to another account's file", true,
         [&] { folder("a"); folder("o"); file("o/f", O::Other); link("a/l", (root() / "o/f").string()); }, "a/l",
         Kind::File, Status::Refused, "o/f", "belongs to another account (uid 4322)"},
        {"a link to a file every account can write", false,
         [&] { folder("a"); file("a/f", O::Person, 0666); link("a/l", "f"); }, "a/l", Kind::File, Status::Refused,
         "a/f", "(mode 0666)"},
        {"a link to a file in a folder every account can write", false,
         [&] { folder("a"); folder("o", O::Person, 0777); file("o/f"); link("a/l", "../o/f"); }, "a/l",
         Kind::File, Status::Refused, "o", "has no sticky bit"},
        {"a link of another account to the person's file", true,
         [&] { folder("a"); file("a/f"); link("a/l", "f", O::Other); }, "a/l", Kind::File, Status::Refused, "a/l",
         "the link "},
        {"a link of root's to the person's file", true,
         [&] { folder("a"); file("a/f"); link("a/l", "f", O::Root); }, "a/l", Kind::File, Status::Trusted, "", ""},
        {"the folder a link to the person's folder", false,
         [&] { folder("o"); file("o/f"); link("a", "o"); }, "a", Kind::Folder, Status::Trusted, "", ""},
        {"the folder a link to another account's folder", true,
         [&] { folder("o", O::Other); file("o/f"); link("a", "o"); }, "a/f", Kind::File, Status::Refused, "o",
         "belongs to another account"},
        {"the folder a link to a folder every account can write", false,
         [&] { folder("o", O::Person, 0777); link("a", (root() / "o").string()); }, "a", Kind::Folder,
         Status::Refused, "o", "(mode 0777)"},
        {"a link through links", false,
         [&] { folder("o"); file("o/f"); link("a", "o"); link("o/l1", "../a/f"); link("o/l2", "l1"); }, "a/l2",
         Kind::File, Status::Trusted, "", ""},
        {"links in a loop", false, [&] { folder("o"); link("o/l1", "l2"); link("o/l2", "l1"); }, "o/l1", Kind::File,
         Status::Refused, "o/l", "more than 40 symbolic links"},
        {"a link to nothing", false, [&] { folder("o"); link("o/l", "missing"); }, "o/l", Kind::File,
         Status::Missing, "", ""},
    };
    const std::string skipped = judgeEach(cases);
    if (!skipped.empty()) GTEST_SKIP() << "only root can give files to other accounts: " << skipped;
}

// A group may write only when it is the person's own: the person's private
// group (named after the account, no one else in it), where a umask of 002
// makes every file group-writable. Run as root, the person is root.
TEST_F(TrustedPathTest, AGroupThatIsThePersonsOwnMayWrite) {
    if (!asRoot()) GTEST_SKIP() << "only root can give a file to a group of its choosing";
    const passwd* rootAccount = ::getpwuid(0);
    const group* rootGroup = rootAccount ? ::getgrgid(rootAccount->pw_gid) : nullptr;
    if (!rootGroup || std::string(rootGroup->gr_name) != rootAccount->pw_name ||
        (rootGroup->gr_mem[0] && std::string(rootGroup->gr_mem[0]) != rootAccount->pw_name))
        GTEST_SKIP() << "root has no private group here";
    folder("a", Root);
    const fs::path f = file("a/f", Root, 0664);
    ASSERT_EQ(::chown(f.c_str(), 0, rootAccount->pw_gid), 0);
    EXPECT_EQ(TrustedPath::check(f.string(), Kind::File, 0).status, Status::Trusted);
    EXPECT_TRUE(TrustedPath::isPrivateGroup(rootAccount->pw_gid, 0));
    // Not the private group of another account, nor a group no entry names.
    EXPECT_FALSE(TrustedPath::isPrivateGroup(rootAccount->pw_gid, kPerson));
    EXPECT_FALSE(TrustedPath::isPrivateGroup(kStrangers, 0));
    ASSERT_EQ(::chown(f.c_str(), 0, kStrangers), 0);
    EXPECT_EQ(TrustedPath::check(f.string(), Kind::File, 0).status, Status::Refused);
}

// A file or folder whose access control list lets another account or a
// group other than the person's own write is refused as one its mode opens
// to others, whatever the mode's bits read (with a list, the group's bits
// are its mask); the reason names each account and group. The mask limits
// every entry but the owner's; a folder passed through may be open to
// others through its list only with the sticky bit. A folder's default
// list only gives the files made in it later their list: the folder is
// judged by its own, and such a file by the one it got.
TEST_F(TrustedPathTest, AnAccessControlListThatLetsAnotherAccountWriteIsRefused) {
    folder("probe");
    if (const std::string unsupported = setList(root() / "probe", "u::rwx,u:4322:rx,g::rx,m::rx,o::rx");
        !unsupported.empty())
        GTEST_SKIP() << "the temporary folder's file system keeps no access control lists: " << unsupported;
    auto list = [&](const char* at, const std::string& text, bool folderDefault = false) {
        EXPECT_EQ(setList(root() / at, text, folderDefault), "");
    };
    const std::string personUid = std::to_string(person());
    // An account with a name that is not the person: nobody, else daemon.
    const uid_t namedUid = person() == 65534 ? 1 : 65534;
    const passwd* namedAccount = ::getpwuid(namedUid);
    const std::string named = std::to_string(namedUid),
                      namedSays = "through its access control list (" +
                                  (namedAccount ? "user " + std::string(namedAccount->pw_name) + ", " : "") +
                                  "uid " + named + ")";
    using O = TrustedPathTest::Owner;
    const std::vector<Case> cases = {
        {"a file another account can write through its list", false,
         [&] { folder("a"); file("a/f"); list("a/f", "u::rw,u:4322:rw,g::r,m::rw,o::r"); }, "a/f", Kind::File,
         Status::Refused, "a/f", "a/f can be written by other accounts through its access control list (uid 4322)"},
        {"a file an account with a name can write through its list", false,
         [&] { folder("a"); file("a/f"); list("a/f", "u::rw,u:" + named + ":rw,g::r,m::rw,o::r"); }, "a/f",
         Kind::File, Status::Refused, "a/f", namedSays.c_str()},
        {"a file another group can write through its list", false,
         [&] { folder("a"); file("a/f"); list("a/f", "u::rw,g::r,g:4323:rw,m::rw,o::r"); }, "a/f", Kind::File,
         Status::Refused, "a/f", "through its access control list (gid 4323)"},
        {"a file several others can write through its list, each named", false,
         [&] { folder("a"); file("a/f"); list("a/f", "u::rw,u:4322:rw,u:4324:r,g::r,g:4323:rw,m::rw,o::r"); },
         "a/f", Kind::File, Status::Refused, "a/f", "through its access control list (uid 4322; gid 4323)"},
        {"a folder judged itself that another account can write through its list", false,
         [&] { folder("a"); list("a", "u::rwx,u:4322:rwx,g::rx,m::rwx,o::rx"); }, "a", Kind::Folder,
         Status::Refused, "a", "a can be written by other accounts through its access control list (uid 4322)"},
        {"a file in a folder another group can write through its list", false,
         [&] { folder("a"); file("a/f"); list("a", "u::rwx,g::rx,g:4323:rwx,m::rwx,o::rx"); }, "a/f", Kind::File,
         Status::Refused, "a", "through its access control list (gid 4323) and has no sticky bit"},
        {"a link to a file another account can write through its list", false,
         [&] {
             folder("a"); folder("o"); file("o/f"); link("a/l", "../o/f");
             list("o/f", "u::rw,u:4322:rw,g::r,m::rw,o::r");
         },
         "a/l", Kind::File, Status::Refused, "o/f", "through its access control list (uid 4322)"},
        {"the person's file in a sticky folder others can write through its list", false,
         [&] { folder("a", O::Person, 01755); file("a/f"); list("a", "u::rwx,u:4322:rwx,g::rx,m::rwx,o::rx"); },
         "a/f", Kind::File, Status::Trusted, "", ""},
        {"a mask that takes the write away, on the file and on its folder", false,
         [&] {
             folder("a"); file("a/f");
             list("a", "u::rwx,u:4322:rwx,g::rwx,g:4323:rwx,m::rx,o::rx");
             list("a/f", "u::rw,u:4322:rw,g::rw,g:4323:rw,m::r,o::r");
         },
         "a/f", Kind::File, Status::Trusted, "", ""},
        {"entries for root and the person, the group's own entry read only", false,
         [&] {
             folder("a"); file("a/f");
             list("a/f", "u::rw,u:0:rw,u:" + personUid + ":rw,g::r,m::rw,o::r");
         },
         "a/f", Kind::File, Status::Trusted, "", ""},
        {"the group's own entry lets a group not the person's write", true,
         [&] {
             folder("a"); file("a/f");
             EXPECT_EQ(::chown((root() / "a/f").c_str(), static_cast<uid_t>(-1), kStrangers), 0);
             list("a/f", "u::rw,u:0:r,g::rw,m::rw,o::r");
         },
         "a/f", Kind::File, Status::Refused, "a/f", "can be written by its group (gid 4323)"},
        {"a folder whose default list lets another account write, judged itself", false,
         [&] { folder("a"); list("a", "u::rwx,u:4322:rwx,g::rx,m::rwx,o::rx", true); }, "a", Kind::Folder,
         Status::Trusted, "", ""},
        {"a file made before its folder's default list let another account write", false,
         [&] { folder("a"); file("a/f"); list("a", "u::rwx,u:4322:rwx,g::rx,m::rwx,o::rx", true); }, "a/f",
         Kind::File, Status::Trusted, "", ""},
        {"a file made after its folder's default list let another account write", false,
         [&] {
             folder("a");
             list("a", "u::rwx,u:4322:rwx,g::rx,m::rwx,o::rx", true);
             // Made as a program makes a file, its list then the default one; given to the person, the list kept.
             std::ofstream(root() / "a/f") << "text";
             if (asRoot()) {
                 EXPECT_EQ(::chown((root() / "a/f").c_str(), person(), static_cast<gid_t>(-1)), 0);
             }
         },
         "a/f", Kind::File, Status::Refused, "a/f", "through its access control list (uid 4322)"},
    };
    const std::string skipped = judgeEach(cases);
    if (!skipped.empty()) GTEST_SKIP() << "only root can give a file to a group of its choosing: " << skipped;
}

// An entry of the list for the person's own private group may let it write,
// as the mode's group bits may when it owns the file: only the person is in
// it. Run as root, the person is root, the file's group another one. The
// file's own group the private one (the mode then reads 0664 and the group
// may write), an entry for another account is refused all the same.
TEST_F(TrustedPathTest, AListEntryForThePersonsPrivateGroupMayWrite) {
    const uid_t self = ::geteuid();
    const passwd* account = ::getpwuid(self);
    if (!account || !TrustedPath::isPrivateGroup(account->pw_gid, self))
        GTEST_SKIP() << "this account has no private group here";
    const std::string own = std::to_string(account->pw_gid);
    const fs::path f = file("a/f");
    if (asRoot()) {
        ASSERT_EQ(::chown(f.c_str(), 0, kStrangers), 0);
    }
    if (const std::string unsupported = setList(f, "u::rw,g::r,g:" + own + ":rw,m::rw,o::r"); !unsupported.empty())
        GTEST_SKIP() << "the temporary folder's file system keeps no access control lists: " << unsupported;
    auto result = TrustedPath::check(f.string(), Kind::File, self);
    EXPECT_EQ(result.status, Status::Trusted) << result.problem;
    // Beside an entry for another group, that one is named alone.
    ASSERT_EQ(setList(f, "u::rw,g::r,g:" + own + ":rw,g:4323:rw,m::rw,o::r"), "");
    result = TrustedPath::check(f.string(), Kind::File, self);
    EXPECT_EQ(result.status, Status::Refused);
    EXPECT_NE(result.problem.find("through its access control list (gid 4323)"), std::string::npos) << result.problem;
    ASSERT_EQ(::chown(f.c_str(), static_cast<uid_t>(-1), account->pw_gid), 0);
    ASSERT_EQ(setList(f, "u::rw,u:4322:rw,g::rw,m::rw,o::r"), "");
    result = TrustedPath::check(f.string(), Kind::File, self);
    EXPECT_EQ(result.status, Status::Refused);
    EXPECT_NE(result.problem.find("through its access control list (uid 4322)"), std::string::npos) << result.problem;
}

// What is opened is what was judged: a trusted file's contents, through a
// link too; nothing for a refused one, or for what is no plain file (a
// pipe, which would hold the reader).
TEST_F(TrustedPathTest, OpenFileOpensOnlyATrustedPlainFile) {
    folder("a");
    file("a/f", Person, 0644, "trusted");
    link("a/l", "f");
    file("a/open", Person, 0666, "open to all");
    ASSERT_EQ(::mkfifo((root() / "a/pipe").c_str(), 0644), 0);
    if (asRoot()) {
        ASSERT_EQ(::chown((root() / "a/pipe").c_str(), kPerson, static_cast<gid_t>(-1)), 0);
    }
    for (const char* name : {"a/f", "a/l"}) {
        SCOPED_TRACE(name);
        TrustedPath::Result result;
        const int fd = TrustedPath::openFile((root() / name).string(), &result, person());
        ASSERT_GE(fd, 0) << result.problem;
        EXPECT_EQ(result.status, Status::Trusted);
        char text[16] = {};
        EXPECT_EQ(::read(fd, text, sizeof text), 7);
        EXPECT_EQ(std::string(text), "trusted");
        EXPECT_EQ(result.resolved, (root() / "a/f").string());
        ::close(fd);
    }
    TrustedPath::Result result;
    EXPECT_EQ(TrustedPath::openFile((root() / "a/open").string(), &result, person()), -1);
    EXPECT_EQ(result.status, Status::Refused);
    EXPECT_NE(result.problem.find("(mode 0666)"), std::string::npos) << result.problem;
    EXPECT_EQ(TrustedPath::openFile((root() / "a/pipe").string(), &result, person()), -1);
    EXPECT_EQ(result.status, Status::Missing);
    EXPECT_EQ(TrustedPath::openFile((root() / "a/missing").string(), &result, person()), -1);
    EXPECT_EQ(result.status, Status::Missing);
}

// A relative path is judged from the current folder, whose folders above count too.
TEST_F(TrustedPathTest, ARelativePathIsJudgedFromTheCurrentFolder) {
    folder("a", Person, 0777);
    folder("a/b");
    file("a/b/f");
    const fs::path before = fs::current_path();
    fs::current_path(root() / "a/b");
    const auto result = TrustedPath::check("f", Kind::File, person());
    fs::current_path(before);
    EXPECT_EQ(result.status, Status::Refused);
    EXPECT_NE(result.problem.find((root() / "a").string() + " can be written"), std::string::npos) << result.problem;
}

}  // namespace
