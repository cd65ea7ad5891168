#include "src/platform/linux_shell.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "src/door_error.hpp"
#include "src/platform/signals.hpp"

namespace tarquell {
namespace {

class RecordingConsole : public Console {
public:
    // With -1 the console offers no descriptor to a terminal; the pseudo-terminal test sets a real
    // one.
    int keyboard = -1;
    std::string readKey() override { return ""; }
    void pollKeys() override {}
    int keyboardDescriptor() const override { return keyboard; }
    void present() override {}
    void releaseTerminal() override { calls.push_back("release"); }
    void reclaimTerminal() override { calls.push_back("reclaim"); }
    // One list for both calls, so a swapped or repeated handover fails the comparison too.
    std::vector<std::string> calls;
};

// Sets (or, with nullptr, removes) one environment variable for a test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied before set() runs, because getenv points into the environment that set() changes.
        // An unset variable leaves old_ empty, which is distinct from one set to "".
        if (const char* old = std::getenv(name)) old_ = old;
        set(value);
    }
    ~ScopedEnv() { set(old_ ? old_->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const char* value) {
        if (value) {
            ::setenv(name_.c_str(), value, 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    std::string name_;
    std::optional<std::string> old_;
};

class LinuxCommandShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the X's in place, so this must be a writable array. If it fails, dir_
        // stays empty and TearDown removes nothing.
        char pattern[] = "/tmp/tarquell-shell-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // An executable that writes `body`'s output to a file named after itself.
    std::string script(const std::string& name, const std::string& body) const {
        const std::string path = dir_ + "/" + name;
        // The temporary stream closes at the end of this statement; executing a file still open
        // for writing can fail with ETXTBSY. The quotes keep a path with a space in one piece.
        std::ofstream(path) << "#!/bin/sh\n{ " << body << "; } > '" << path << ".out'\n";
        ::chmod(path.c_str(), 0755);
        return path;
    }
    // A missing file reads as "", the same as a program that wrote nothing.
    static std::string outputOf(const std::string& program) {
        std::ifstream in(program + ".out");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Gives 0 when run() returns and the error's code when it throws a DoorError; other exceptions
    // pass through and fail the test.
    static int codeOf(LinuxCommandShell& shell) {
        try {
            shell.run();
        } catch (const DoorError& error) {
            return error.code;
        }
        return 0;
    }

    std::string dir_;
    RecordingConsole console_;
};

TEST_F(LinuxCommandShellTest, RunsComspecWithTheTerminalHandedOverAndBack) {
    ScopedEnv comspec("COMSPEC", "/bin/true");
    LinuxCommandShell shell(console_);
    EXPECT_EQ(codeOf(shell), 0);
    EXPECT_EQ(console_.calls, (std::vector<std::string>{"release", "reclaim"}));
}

TEST_F(LinuxCommandShellTest, ProgramThatCannotStartIsFileNotFoundAndTheTerminalComesBack) {
    std::ofstream(dir_ + "/not-executable") << "data\n";
    // Three different failures: a missing absolute path, an unknown bare name, and an existing
    // file without execute permission.
    for (const std::string& program : {std::string("/nonexistent"), std::string("no-such-program-on-path"), dir_ + "/not-executable"}) {
        // The console outlives each round, so without this the second round would see four calls.
        console_.calls.clear();
        ScopedEnv comspec("COMSPEC", program.c_str());
        LinuxCommandShell shell(console_);
        EXPECT_EQ(codeOf(shell), 53) << program;
        EXPECT_EQ(console_.calls, (std::vector<std::string>{"release", "reclaim"})) << program;
    }
}

TEST_F(LinuxCommandShellTest, ChoosesComspecThenShell) {
    const std::string dos = script("dos", "echo ran");
    const std::string unix = script("unix", "echo ran");
    // A nullptr removes the variable and "" sets it empty; both are expected to fall back to
    // SHELL, while the first row has COMSPEC win.
    const struct {
        const char* comspec;
        const char* shell;
        std::string expected;
    } cases[] = {
        {dos.c_str(), unix.c_str(), dos},
        {nullptr, unix.c_str(), unix},
        {"", unix.c_str(), unix},
    };
    for (const auto& c : cases) {
        // Old output would pass for this round's: unix runs in rows two and three, and dos.out
        // from row one would break the check that dos stayed idle.
        std::filesystem::remove(dos + ".out");
        std::filesystem::remove(unix + ".out");
        ScopedEnv comspec("COMSPEC", c.comspec);
        ScopedEnv shellVariable("SHELL", c.shell);
        LinuxCommandShell shell(console_);
        ASSERT_EQ(codeOf(shell), 0);
        EXPECT_EQ(outputOf(c.expected), "ran\n") << c.expected;
        EXPECT_EQ(outputOf(c.expected == dos ? unix : dos), "");
    }
}

TEST_F(LinuxCommandShellTest, RunsTheNamedProgramDirectlyWithoutArguments) {
    // A space in the name: run as a command line, this would fail.
    const std::string program = script("door shell", "echo $#");
    ScopedEnv comspec("COMSPEC", program.c_str());
    LinuxCommandShell shell(console_);
    EXPECT_EQ(codeOf(shell), 0);
    EXPECT_EQ(outputOf(program), "0\n");
}

TEST_F(LinuxCommandShellTest, ExitStatusOfTheProgramIsNoError) {
    // 127 too: an interactive shell exits with it after a mistyped command.
    for (const char* status : {"1", "127"}) {
        const std::string program = script(std::string("exit") + status, std::string("exit ") + status);
        ScopedEnv comspec("COMSPEC", program.c_str());
        LinuxCommandShell shell(console_);
        // 0 means that run() did not throw, not that the program succeeded.
        EXPECT_EQ(codeOf(shell), 0) << status;
    }
}

// A signal set of /proc/<pid>/status ("SigIgn:", "SigBlk:"), as a number.
unsigned long long signalSetOf(const std::string& statusText, const std::string& field) {
    std::istringstream lines(statusText);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(field, 0) == 0) return std::stoull(line.substr(field.size()), nullptr, 16);
    }
    return ~0ull;
}

constexpr unsigned long long bitOf(int signal) { return 1ull << (signal - 1); }

TEST_F(LinuxCommandShellTest, ProgramGetsDefaultSignalsAndTheDoorKeepsItsOwn) {
    // Ignored, as a BBS may hand them down.
    const int doorIgnores[] = {SIGPIPE, SIGXFSZ, SIGTTOU, SIGTTIN, SIGTSTP};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old[std::size(doorIgnores)] = {};
    for (std::size_t i = 0; i < std::size(doorIgnores); ++i) ::sigaction(doorIgnores[i], &ignore, &old[i]);
    // Ctrl-C and Ctrl-\ as the door has them, never ignored: a test process
    // started in the background by a shell without job control inherits them so.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    struct sigaction inheritedInterrupt {};
    struct sigaction inheritedQuit {};
    ::sigaction(SIGINT, &byDefault, &inheritedInterrupt);
    ::sigaction(SIGQUIT, &byDefault, &inheritedQuit);

    const std::string program = script("signals", "cat /proc/$$/status");
    ScopedEnv comspec("COMSPEC", program.c_str());
    LinuxCommandShell shell(console_);
    const int code = codeOf(shell);

    struct sigaction afterInterrupt {};
    struct sigaction afterQuit {};
    ::sigaction(SIGINT, &inheritedInterrupt, &afterInterrupt);
    ::sigaction(SIGQUIT, &inheritedQuit, &afterQuit);
    struct sigaction after[std::size(doorIgnores)] = {};
    for (std::size_t i = 0; i < std::size(doorIgnores); ++i) ::sigaction(doorIgnores[i], &old[i], &after[i]);

    EXPECT_EQ(code, 0);
    const unsigned long long ignored = signalSetOf(outputOf(program), "SigIgn:");
    for (const int s : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ, SIGTTOU, SIGTTIN, SIGTSTP}) {
        EXPECT_EQ(ignored & bitOf(s), 0u) << "the program ignores signal " << s;
    }
    EXPECT_EQ(afterInterrupt.sa_handler, SIG_DFL);
    EXPECT_EQ(afterQuit.sa_handler, SIG_DFL);
    for (std::size_t i = 0; i < std::size(doorIgnores); ++i)
        EXPECT_EQ(after[i].sa_handler, SIG_IGN) << "the door's disposition of signal " << doorIgnores[i];
}

// The door blocks its job-control and write-error signals; the program gets
// the mask the door was started with (here one that holds SIGURG) and no
// signal ignored, and the door keeps its own mask. The program is awk, as
// the shell clears its mask when it starts.
TEST_F(LinuxCommandShellTest, ProgramGetsTheSignalMaskTheDoorWasStartedWith) {
    const std::string program = dir_ + "/mask";
    std::ofstream(program) << "#!/usr/bin/awk -f\nBEGIN { while ((getline line < \"/proc/self/status\") > 0) print line > \""
                           << program << ".out\" }\n";
    ::chmod(program.c_str(), 0755);
    const pid_t child = ::fork();
    if (child == 0) {
        sigset_t entry;
        sigemptyset(&entry);
        sigaddset(&entry, SIGURG);
        ::sigprocmask(SIG_SETMASK, &entry, nullptr);
        installSignalHandlers(false);
        ScopedEnv comspec("COMSPEC", program.c_str());
        RecordingConsole console;
        LinuxCommandShell shell(console);
        const int code = codeOf(shell);
        sigset_t after;
        ::sigprocmask(SIG_SETMASK, nullptr, &after);
        bool doorKeepsItsMask = sigismember(&after, SIGURG) == 1;
        for (const int s : {SIGPIPE, SIGXFSZ, SIGTTOU, SIGTTIN, SIGTSTP})
            doorKeepsItsMask = doorKeepsItsMask && sigismember(&after, s) == 1;
        ::_exit(code != 0 ? 2 : doorKeepsItsMask ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    const std::string programStatus = outputOf(program);
    EXPECT_EQ(signalSetOf(programStatus, "SigBlk:"), bitOf(SIGURG));
    const unsigned long long ignored = signalSetOf(programStatus, "SigIgn:");
    for (const int s : {SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ, SIGTTOU, SIGTTIN, SIGTSTP})
        EXPECT_EQ(ignored & bitOf(s), 0u) << "the program ignores signal " << s;
}

TEST_F(LinuxCommandShellTest, AStopSignalEndsTheProgramAndTheTerminalComesBack) {
    // One program that leaves on SIGHUP and one that ignores it: both end.
    const std::string leaves = script("leaves", "exec sleep 60");
    const std::string stays = script("stays", "trap '' HUP; while :; do sleep 0.05; done");
    for (const std::string& program : {leaves, stays}) {
        const pid_t child = ::fork();
        if (child == 0) {
            installSignalHandlers();
            ScopedEnv comspec("COMSPEC", program.c_str());
            RecordingConsole console;
            LinuxCommandShell shell(console);
            const pid_t door = ::getpid();
            if (::fork() == 0) {  // the BBS's SIGTERM once the program runs
                ::usleep(200'000);
                ::kill(door, SIGTERM);
                ::_exit(0);
            }
            const int code = codeOf(shell);
            ::_exit(code == 0 && console.calls == std::vector<std::string>{"release", "reclaim"} ? 0 : 2);
        }
        int status = 0;
        for (int looks = 0; ::waitpid(child, &status, WNOHANG) == 0; ++looks) {
            if (looks == 1000) ::kill(child, SIGKILL);
            ::usleep(10'000);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << program << ": status " << status;
    }
}

// Fields 5 and 8 of /proc/<pid>/stat, after the command name: the process
// group and the terminal's foreground process group.
struct Groups {
    long processGroup = -1;
    long foreground = -1;
};
Groups groupsOf(const std::string& statText) {
    // The command name may itself hold spaces or parentheses, so parsing starts two characters
    // after the last ')'. In "42 (sh) S 7 42" the first field read is S, then parent 7 and group
    // 42.
    std::istringstream fields(statText.substr(statText.rfind(')') + 2));
    std::string state;
    long parent = 0;
    Groups groups;
    long session = 0;
    long terminal = 0;
    fields >> state >> parent >> groups.processGroup >> session >> terminal >> groups.foreground;
    return groups;
}

TEST_F(LinuxCommandShellTest, ProgramRunsInTheTerminalsForegroundAndTheDoorTakesItBack) {
    // $$ is the script's own shell, even though cat does the reading.
    const std::string program = script("groups", "cat /proc/$$/stat");
    // O_NOCTTY keeps the test runner from acquiring this terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slaveName = ::ptsname(master);

    // The door in a session of its own, the pseudo-terminal its controlling
    // terminal, its process group in the foreground, as a BBS starts it.
    const pid_t door = ::fork();
    ASSERT_GE(door, 0);
    // The child leaves through _exit on both paths; returning would continue the test runner
    // twice. setsid must precede the open, as only a session leader without a terminal gains one
    // that way.
    if (door == 0) {
        ::setsid();
        const int terminal = ::open(slaveName.c_str(), O_RDWR);  // becomes the controlling terminal
        ::setenv("COMSPEC", program.c_str(), 1);
        RecordingConsole console;
        console.keyboard = terminal;
        LinuxCommandShell shell(console);
        try {
            shell.run();
        } catch (...) {
            ::_exit(2);
        }
        // Back in the foreground: a stopped door would never get here.
        ::_exit(::tcgetpgrp(terminal) == ::getpgrp() ? 0 : 3);
    }
    // The master stays open until the child has ended, because closing it would hang up the
    // terminal. Exit status 2 means run() threw, 3 that the foreground was not given back.
    int status = 0;
    ASSERT_EQ(::waitpid(door, &status, 0), door);
    ::close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const Groups shellGroups = groupsOf(outputOf(program));
    EXPECT_EQ(shellGroups.foreground, shellGroups.processGroup) << "the program is in the foreground";
    // After setsid the door's group number equals its pid.
    EXPECT_NE(shellGroups.processGroup, static_cast<long>(door)) << "the program has a group of its own";
}

}  // namespace
}  // namespace tarquell
