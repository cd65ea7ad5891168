/*
 * Checks reading, appending and folder listing against the real file system, mostly inside a
 * folder under /tmp that the fixture makes before a test and removes after it. The tests prepare
 * and inspect files with standard streams, so the class under test is not used to check itself.
 * Failures arrive as DoorError, and codeOf turns them into plain numbers that a table of paths can
 * be compared with. Where a test has to give up root or install signal handlers, it forks, and the
 * child reports only through its exit status.
 */
#include "src/platform/linux_file_system.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "src/door_error.hpp"
#include "src/platform/folder_entries.hpp"
#include "src/platform/signals.hpp"

namespace tarquell {
namespace {

using namespace std::string_literals;

class LinuxFileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tarquell-fs-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string at(const std::string& name) const { return dir_ + "/" + name; }
    void put(const std::string& name, const std::string& content) const {
        // The stream is a temporary: it closes at the end of this statement, so the content is in
        // the file when put returns. An existing file is replaced.
        std::ofstream(at(name), std::ios::binary) << content;
    }
    std::string contentOf(const std::string& name) const {
        std::ifstream in(at(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(at(name)); }

    // The error code that `action` throws as DoorError; 0 if it throws none.
    static int codeOf(const std::function<void()>& action) {
        try {
            // Only DoorError is turned into a number; any other exception passes through to the
            // test.
            action();
        } catch (const DoorError& error) {
            return error.code;
        }
        return 0;
    }

    std::string dir_;
    LinuxFileSystem files_;
};

// umask can only be read by setting it, so the constructor stores the old mask that the call
// returns and the destructor puts it back. Copies are barred because each would restore the mask
// again.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

TEST_F(LinuxFileSystemTest, ReadsEveryByteBackUnchanged) {
    // The s suffix keeps the NUL and what follows it; without the suffix the text would end after
    // the A.
    const std::string small = "A\0B\rC\r\nD\nE\x1a\xff"s;
    std::string large;  // more than one read's worth
    // Since 7 is odd, i * 7 runs through all 256 byte values before it repeats.
    for (int i = 0; i < 300000; ++i) large += static_cast<char>(i * 7);
    for (const std::string& content : {small, large, ""s}) {
        put("data", content);
        EXPECT_EQ(files_.readFile(at("data"), configurationReadLimit), content) << content.size() << " bytes";
    }
}

TEST_F(LinuxFileSystemTest, AFileWhoseSizeTheSystemDoesNotKnowIsReadWhole) {
    // Files under /proc report a size of 0 and have more.
    const std::string status = files_.readFile("/proc/self/status", configurationReadLimit);
    // With a start position of 0, rfind looks at the very beginning only, so this tests for a
    // prefix.
    EXPECT_EQ(status.rfind("Name:", 0), 0u) << status.substr(0, 40);
    EXPECT_NE(status.find("VmRSS:"), std::string::npos);
}

TEST_F(LinuxFileSystemTest, AFileLongerThanTheLimitReadsAsWhatItBeginsWith) {
    std::string content;
    for (int i = 0; i < 200000; ++i) content += static_cast<char>(i * 13);
    put("long", content);
    EXPECT_EQ(files_.readFile(at("long"), 70000), content.substr(0, 70000));
    EXPECT_EQ(files_.readFile(at("long"), 0), "");

    // A sparse gigabyte costs no disk; reading it whole would cost the node.
    ASSERT_EQ(::truncate(at("long").c_str(), 1LL << 30), 0);
    const std::string start = files_.readFile(at("long"), dropFileReadLimit);
    EXPECT_EQ(start.size(), dropFileReadLimit);
    // The capacity shows how much memory was taken: a buffer sized from the gigabyte file would
    // fail here even if the text were cut to the limit afterwards.
    EXPECT_LT(start.capacity(), 2 * dropFileReadLimit);
    EXPECT_EQ(start.substr(0, 1000), content.substr(0, 1000));
}

// In a child: the stop signal's handler stays installed there.
TEST_F(LinuxFileSystemTest, AStopSignalEndsTheReadingAtOnce) {
    put("config", std::string(configurationReadLimit, 'x'));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        installSignalHandlers();
        ::raise(SIGTERM);
        // raise returns only after the handler has run, so the stop is already known when the
        // reading begins, and nothing of the full-sized file may come back.
        const std::string content = LinuxFileSystem().readFile(at("config"), configurationReadLimit);
        ::_exit(content.empty() ? 0 : 1);
    }
    int status = 0;
    // A signal can interrupt waitpid before the child has ended; only that case is tried again.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(LinuxFileSystemTest, ReadFailuresCarryTheDoorsCodes) {
    put("plain", "x");
    put("DOOR.SYT", "x");
    std::filesystem::create_directory(at("Sub"));
    put("Sub/door.sys", "x");
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0644), 0);
    const struct {
        std::string path;
        int code;
    } cases[] = {
        {"", 52},
        {at("pl\0ain"s), 64},
        {at("missing"), 53},
        {at("DOOR.SYS"), 53},  // same length as DOOR.SYT, not a case variant
        {at("missing/file"), 76},
        {at("plain/file"), 76},      // a file where a folder should be
        {at("SUB/door.sys"), 76},    // only the last name ignores case
        {at(std::string(300, 'n')), 64},
        {dir_, 75},
        {at("Sub"), 75},
        {at("fifo"), 75},  // no writer: must fail at once, not block
        {"/dev/null", 75},
    };
    // A missing file gives 53 but a missing folder on the way gives 76, and a path that leads to
    // something other than a regular file gives 75.
    for (const auto& c : cases) {
        EXPECT_EQ(codeOf([&] { files_.readFile(c.path, configurationReadLimit); }), c.code) << c.path;
    }
}

// Root reads any file: as root the read is made in a child that runs as
// nobody, with the folder open to it (and the file to no one).
TEST_F(LinuxFileSystemTest, UnreadableFileIsPermissionDenied) {
    put("secret", "x");
    ASSERT_EQ(::chmod(at("secret").c_str(), 0), 0);
    // mkdtemp makes the folder with mode 0700; without this, nobody would be stopped at the folder
    // and the file's own mode would not be tested.
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is changed first, because after setuid the process has no right left to change
        // it. 255 marks a failed change, apart from the expected 70.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(255);
        LinuxFileSystem files;
        ::_exit(codeOf([&] { files.readFile(at("secret"), configurationReadLimit); }));
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 70);
}

TEST_F(LinuxFileSystemTest, ReadFindsANameThatDiffersOnlyInCase) {
    put("door.sys", "lower");
    EXPECT_EQ(files_.readFile(at("DOOR.SYS"), configurationReadLimit), "lower");
    EXPECT_EQ(files_.readFile(at("Door.Sys"), configurationReadLimit), "lower");

    // From here both spellings exist, and an exact match has to win over a variant in either
    // direction.
    put("DOOR.SYS", "exact");
    EXPECT_EQ(files_.readFile(at("DOOR.SYS"), configurationReadLimit), "exact");
    EXPECT_EQ(files_.readFile(at("door.sys"), configurationReadLimit), "lower");
    // Two variants, no exact name: the same choice every time.
    EXPECT_EQ(files_.readFile(at("dOOR.SYS"), configurationReadLimit), "exact");
}

TEST_F(LinuxFileSystemTest, ReadWithoutFolderUsesTheWorkingFolder) {
    put("door.sys", "here");
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    const std::string exact = files_.readFile("door.sys", configurationReadLimit);
    const std::string variant = files_.readFile("DOOR.SYS", configurationReadLimit);
    const int missing = codeOf([&] { files_.readFile("NONE.SYS", configurationReadLimit); });
    // The working folder belongs to the whole process and TearDown removes dir_, so the old one is
    // put back before the results are checked.
    std::filesystem::current_path(old);
    EXPECT_EQ(exact, "here");
    EXPECT_EQ(variant, "here");
    EXPECT_EQ(missing, 53);
}

TEST_F(LinuxFileSystemTest, AppendCreatesTheFileWithMode0644) {
    // Mask 0 is the telling one: a file requested with 0666 would come out as 0644 under 022, but
    // as 0666 under 0.
    for (const mode_t mask : {mode_t{022}, mode_t{0}}) {
        ScopedUmask umask(mask);
        // The mask is written in decimal, so the names are log18 for 022 and log0 for 0, and both
        // passes create a new file.
        const std::string name = "log" + std::to_string(mask);
        files_.appendToFile(at(name), "first\r\n");
        struct stat info {};
        ASSERT_EQ(::stat(at(name).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        // 07777 drops the file type and keeps the permissions together with the setuid, setgid and
        // sticky bits.
        EXPECT_EQ(info.st_mode & 07777, 0644u) << "umask " << mask;
        EXPECT_EQ(contentOf(name), "first\r\n");
    }
}

TEST_F(LinuxFileSystemTest, AppendKeepsWhatIsThere) {
    put("log", "old\0line\r\n"s);
    files_.appendToFile(at("log"), "new\0one\r\n"s);
    files_.appendToFile(at("log"), "");
    files_.appendToFile(at("log"), "last");
    EXPECT_EQ(contentOf("log"), "old\0line\r\nnew\0one\r\nlast"s);
}

// A full disk can leave a line cut short: the next one must not run into it.
TEST_F(LinuxFileSystemTest, AppendStartsALineOfItsOwnAfterACutShortOne) {
    const struct {
        std::string before;
        std::string after;
    } cases[] = {
        {"Tarquell ERROR 53 at li", "Tarquell ERROR 53 at li\r\nnext\r\n"},
        {"whole\r\n", "whole\r\nnext\r\n"},
        {"whole\n", "whole\nnext\r\n"},
        {"whole\r", "whole\rnext\r\n"},
        {"", "next\r\n"},
    };
    // Only a file whose last byte is neither CR nor LF gets a CR LF put in front of the new line;
    // an empty file gets none.
    for (const auto& c : cases) {
        put("log", c.before);
        files_.appendToFile(at("log"), "next\r\n");
        EXPECT_EQ(contentOf("log"), c.after) << ::testing::PrintToString(c.before);
    }
}

TEST_F(LinuxFileSystemTest, AppendUsesAnExistingCaseVariant) {
    put("error.log", "a\n");
    files_.appendToFile(at("ERROR.LOG"), "b\n");
    EXPECT_EQ(contentOf("error.log"), "a\nb\n");
    EXPECT_FALSE(exists("ERROR.LOG"));

    // Once a file of the exact name exists it takes the line, and the variant stays as it was.
    put("ERROR.LOG", "");
    files_.appendToFile(at("ERROR.LOG"), "c\n");
    EXPECT_EQ(contentOf("ERROR.LOG"), "c\n");
    EXPECT_EQ(contentOf("error.log"), "a\nb\n");
}

TEST_F(LinuxFileSystemTest, AppendFailuresCarryTheDoorsCodes) {
    put("plain", "x");
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0644), 0);
    const struct {
        std::string path;
        int code;
    } cases[] = {
        {"", 52},
        {at("lo\0g"s), 64},
        {at("missing/log"), 76},
        {at("plain/log"), 76},
        {dir_, 75},
        {"/dev/full", 61},
        {at("fifo"), 68},  // no reader: fails at once instead of hanging the door
    };
    for (const auto& c : cases) {
        EXPECT_EQ(codeOf([&] { files_.appendToFile(c.path, "line\r\n"); }), c.code) << c.path;
    }
    // System calls end a name at the NUL, so a name passed on unchecked would have created "lo".
    EXPECT_FALSE(exists("lo"));
}

TEST_F(LinuxFileSystemTest, LinesAppendedByManyProcessesAtOnceStayWhole) {
    constexpr int processes = 50;
    constexpr std::size_t length = 3000;
    // Line of process i: two digits of i, then one letter repeated, then LF.
    const auto lineOf = [&](int i) {
        // Adding 10 keeps the number at two digits, 10 to 59 for 50 processes. Two digits, 2997
        // letters and the LF make the 3000 bytes.
        std::string line = std::to_string(10 + i).substr(0, 2);
        line += std::string(length - 3, static_cast<char>('A' + i % 26));
        return line + '\n';
    };

    // The pipe is a starting gate: a read on it ends only when no process holds the write end. So
    // each child closes its own copy first, and the parent's close then lets them all append
    // together.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < processes; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(start[1]);
            char byte;
            [[maybe_unused]] const ssize_t ignored = ::read(start[0], &byte, 1);  // end of file: go
            try {
                LinuxFileSystem().appendToFile(at("node.log"), lineOf(i));
            } catch (const DoorError&) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]);  // releases every child at once
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::istringstream log(contentOf("node.log"));
    std::set<int> seen;
    for (std::string line; std::getline(log, line);) {
        // A line torn or joined by another process's write would have a different length; the
        // number at its start then says whose line it must equal.
        ASSERT_EQ(line.size() + 1, length);
        const int i = std::stoi(line.substr(0, 2)) - 10;
        ASSERT_GE(i, 0);
        ASSERT_LT(i, processes);
        EXPECT_EQ(line + '\n', lineOf(i));
        EXPECT_TRUE(seen.insert(i).second) << "line " << i << " twice";
    }
    // With duplicates refused above, a count of 50 means that no line was lost.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(processes));
}

// A reading that fails midway gives its error instead of an early end: here
// the folder's descriptor is made another file's behind the reader's back.
TEST(FolderEntries, AReadingThatFailsGivesItsErrorAndAWholeOneTheNames) {
    DIR* failing = ::opendir("/");
    ASSERT_NE(failing, nullptr);
    const int notAFolder = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // dup2 puts /dev/null under the number that the folder stream keeps using, so its next read of
    // entries fails with ENOTDIR.
    ASSERT_EQ(::dup2(notAFolder, ::dirfd(failing)), ::dirfd(failing));
    ::close(notAFolder);
    EXPECT_EQ(readFolderEntries(failing).error, ENOTDIR);
    ::closedir(failing);

    char pattern[] = "/tmp/tarquell-entries-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    std::ofstream(folder + "/DOOR.SYS") << "x";
    std::filesystem::create_directory(folder + "/sub");
    DIR* whole = ::opendir(folder.c_str());
    ASSERT_NE(whole, nullptr);
    const FolderEntries entries = readFolderEntries(whole);
    ::closedir(whole);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(entries.error, 0);
    // Folder entries come in no fixed order, so they are compared as a set. It also shows that "."
    // and ".." are left out.
    EXPECT_EQ(std::set<std::string>(entries.names.begin(), entries.names.end()),
              (std::set<std::string>{"DOOR.SYS", "sub"}));
}

}  // namespace
}  // namespace tarquell
