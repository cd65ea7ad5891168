/*
 * Checks openRunFolder against real folders: which type, owner and mode two sets of rules accept,
 * what problem text a refusal carries, and what a newly made folder looks like. RunFolderRules is
 * filled by position with a user, an optional admitted group and two flags. The flags false, true
 * stand for the door, which makes a missing folder, and true, false for a viewer, which only
 * reports it missing. Cases that need a second owner or user skip themselves unless run as root,
 * and the one that changes user does so in a forked child.
 */
#include "src/platform/console/run_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>

#include "tests/fakes/viewer_client.hpp"

namespace tarquell {
namespace {

using testing::TemporaryFolder;

TEST(RunFolderPath, SettingElsePerUserFolderInTmp) {
    EXPECT_EQ(runFolderPath("/srv/bbs/run", 1000), "/srv/bbs/run");
    // An empty setting and a null one both count as unset, and the user id then completes the
    // default name: 1000 gives /tmp/tarquell-1000.
    EXPECT_EQ(runFolderPath("", 1000), "/tmp/tarquell-1000");
    EXPECT_EQ(runFolderPath(nullptr, 0), "/tmp/tarquell-0");
}

TEST(RunFolder, AMissingFolderIsMadeForTheDoorOnlyWithNoAccessForOthers) {
    TemporaryFolder parent;
    const std::string path = parent.path() + "/run";
    RunFolderRules viewer{::geteuid(), std::nullopt, true, false};
    // The viewer has to go first, while the path is still absent; after the door's call there
    // would be no missing folder left to report.
    const RunFolderResult notMade = openRunFolder(path, viewer);
    EXPECT_FALSE(notMade.folder);
    EXPECT_TRUE(notMade.missing);

    ::umask(0);  // the mode must not depend on the umask
    RunFolderRules door{::geteuid(), std::nullopt, false, true};
    // The umask is process-wide and a failing ASSERT leaves the test at once, so the mask is set
    // to 022 right after this call and before the first ASSERT.
    const RunFolderResult made = openRunFolder(path, door);
    ::umask(022);
    ASSERT_TRUE(made.folder) << made.problem;
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_TRUE(openRunFolder(path, viewer).folder);
}

// What is found at the folder's path, and whether door and viewer use it.
struct FolderCase {
    const char* name;
    // Given by chmod to folders only; the plain file keeps whatever mode its creation gave it.
    mode_t mode;
    bool symbolicLink = false;
    bool plainFile = false;
    bool otherOwner = false;  // needs root
    bool doorUses = false;
    bool viewerUses = false;
    const char* doorProblem = "";  // after the folder's path
};

class RunFolderCheck : public ::testing::TestWithParam<FolderCase> {};

TEST_P(RunFolderCheck, DoorAndViewerApplyTheSameChecks) {
    const FolderCase& c = GetParam();
    // The skip also makes the expected text "owned by user 4242, not 0" hold, since the case runs
    // only with effective user 0.
    if (c.otherOwner && ::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    TemporaryFolder parent;
    const std::string real = parent.path() + "/real";
    const std::string path = parent.path() + "/run";
    if (c.plainFile) {
        std::ofstream(path) << "not a folder";
    } else {
        ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
        // The mode is set by chmod because mkdir's argument is cut by the umask: 0770 under a
        // umask of 022 would end as 0750, which is a different case.
        ASSERT_EQ(::chmod(real.c_str(), c.mode), 0);
        if (c.otherOwner) {
            ASSERT_EQ(::chown(real.c_str(), 4242, 4242), 0);
        }
        // The link points at a private folder that would pass by itself, so a refusal can come
        // only from the link. In the other cases the prepared folder is moved to the tested path.
        ASSERT_EQ(c.symbolicLink ? ::symlink(real.c_str(), path.c_str()) : ::rename(real.c_str(), path.c_str()), 0);
    }
    // lstat describes a link itself and not its target, so the comparison at the end would also
    // notice a link replaced by a folder.
    struct stat before {};
    ::lstat(path.c_str(), &before);
    const RunFolderResult door = openRunFolder(path, RunFolderRules{::geteuid(), std::nullopt, false, true});
    const RunFolderResult viewer = openRunFolder(path, RunFolderRules{::geteuid(), std::nullopt, true, false});
    EXPECT_EQ(door.folder.has_value(), c.doorUses) << door.problem;
    EXPECT_EQ(viewer.folder.has_value(), c.viewerUses) << viewer.problem;
    if (!c.doorUses) {
        EXPECT_EQ(door.problem, path + ": " + c.doorProblem);
    }
    struct stat after {};
    ::lstat(path.c_str(), &after);
    EXPECT_EQ(after.st_mode, before.st_mode) << "an existing folder is never changed";
}

// The five flags are symbolicLink, plainFile, otherOwner, doorUses and viewerUses, in that order.
// Only mode 0750 divides the two: with no group admitted the door refuses it, while a viewer still
// opens it.
INSTANTIATE_TEST_SUITE_P(
    Folders, RunFolderCheck,
    ::testing::Values(
        FolderCase{"private", 0700, false, false, false, true, true},
        FolderCase{"group_may_read", 0750, false, false, false, false, true, "open to its group, and no group is admitted"},
        FolderCase{"group_may_write", 0770, false, false, false, false, false, "writable by its group"},
        FolderCase{"others_may_search", 0701, false, false, false, false, false, "open to other users (mode 701)"},
        FolderCase{"symbolic_link", 0700, true, false, false, false, false, "a symbolic link"},
        FolderCase{"plain_file", 0600, false, true, false, false, false, "not a folder"},
        FolderCase{"another_owner", 0700, false, false, true, false, false, "owned by user 4242, not 0"}),
    [](const auto& info) { return std::string(info.param.name); });

// The problem that user `user` meets opening `path` by the door's rules and
// by a viewer's, in a child process running as that user.
std::pair<std::string, std::string> problemsAsUser(const std::string& path, uid_t user, gid_t group) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return {"no pipe", ""};
    // Giving up root cannot be undone within a process, so a child does it and the test itself
    // stays root for the chmod calls that follow.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        // The group must change first, because after setuid the process no longer has the right to
        // change it. A failure here exits without writing, which the parent recognises by the
        // missing newline.
        if (::setgid(group) != 0 || ::setuid(user) != 0) ::_exit(1);
        const std::string door = openRunFolder(path, RunFolderRules{user, std::nullopt, false, true}).problem;
        const std::string viewer = openRunFolder(path, RunFolderRules{user, std::nullopt, true, false}).problem;
        const std::string both = door + '\n' + viewer;
        const bool written = ::write(pipeEnds[1], both.data(), both.size()) == static_cast<ssize_t>(both.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::string both;
    char buffer[512];
    // read returns 0 only once every write end is closed, so the parent has to close its own copy
    // before this loop or it would wait forever.
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) both.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::size_t split = both.find('\n');
    if (split == std::string::npos) return {"the child failed", ""};
    return {both.substr(0, split), both.substr(split + 1)};
}

// The door is told what keeps it from its own folder; a viewer, that it may not attach.
TEST(RunFolder, TheDoorIsToldWhatKeepsItFromItsOwnFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "opening a folder as another user needs root";
    constexpr uid_t nobody = 65534;
    TemporaryFolder parent;
    const std::string path = parent.path() + "/run";
    // Mode 0300 lets the owner write and search but not read, so the owner matches and opening the
    // folder still fails.
    ASSERT_EQ(::mkdir(path.c_str(), 0300), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0300), 0);
    ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
    const std::string viewerProblem =
        path + ": no access (only the doors' own user, root and an admitted group may attach)";

    ASSERT_EQ(::chmod(parent.path().c_str(), 0755), 0);
    const auto unreadable = problemsAsUser(path, nobody, nobody);
    EXPECT_EQ(unreadable.first, path + ": not readable by user 65534 (mode 300)");
    EXPECT_EQ(unreadable.second, viewerProblem);

    // The run folder itself stays as it was; only its parent is now closed to user 65534. The
    // door's message changes with the cause, the viewer's does not.
    ASSERT_EQ(::chmod(parent.path().c_str(), 0700), 0);
    const auto unreachable = problemsAsUser(path, nobody, nobody);
    EXPECT_EQ(unreachable.first, path + ": a folder above it is not searchable by user 65534");
    EXPECT_EQ(unreachable.second, viewerProblem);
}

TEST(RunFolder, TheAdmittedGroupMayReadOnlyItsOwnFolder) {
    TemporaryFolder parent;
    const std::string path = parent.path() + "/run";
    ASSERT_EQ(::mkdir(path.c_str(), 0750), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0750), 0);
    const gid_t group = ::getegid();
    EXPECT_TRUE(openRunFolder(path, RunFolderRules{::geteuid(), group, false, true}).folder);
    // Folder and mode are the same as in the accepted call; only the admitted group differs from
    // the folder's group.
    EXPECT_FALSE(openRunFolder(path, RunFolderRules{::geteuid(), group + 1, false, true}).folder);
}

TEST(RunFolder, TheDoorMakesAGroupFolderInItsGroup) {
    TemporaryFolder parent;
    const std::string path = parent.path() + "/run";
    const gid_t group = ::getegid();
    ASSERT_TRUE(openRunFolder(path, RunFolderRules{::geteuid(), group, false, true}).folder);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // An admitted group turns the mode of a new folder from 0700 into 0750, so its members can
    // read but not write.
    EXPECT_EQ(status.st_mode & 07777, 0750u);
    EXPECT_EQ(status.st_gid, group);
}

}  // namespace
}  // namespace tarquell
