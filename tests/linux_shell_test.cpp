#include "src/platform/linux_shell.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "src/door_error.hpp"

namespace tarquell {
namespace {

class RecordingConsole : public Console {
public:
    std::string readKey() override { return ""; }
    void pollKeys() override {}
    int keyboardDescriptor() const override { return -1; }
    void present() override {}
    void releaseTerminal() override { calls.push_back("release"); }
    void reclaimTerminal() override { calls.push_back("reclaim"); }
    std::vector<std::string> calls;
};

// Sets (or, with nullptr, removes) one environment variable for a test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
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
        char pattern[] = "/tmp/tarquell-shell-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // An executable that writes `body`'s output to a file named after itself.
    std::string script(const std::string& name, const std::string& body) const {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n{ " << body << "; } > '" << path << ".out'\n";
        ::chmod(path.c_str(), 0755);
        return path;
    }
    static std::string outputOf(const std::string& program) {
        std::ifstream in(program + ".out");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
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
    for (const std::string& program : {std::string("/nonexistent"), std::string("no-such-program-on-path"), dir_ + "/not-executable"}) {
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
        EXPECT_EQ(codeOf(shell), 0) << status;
    }
}

// The SigIgn mask of /proc/<pid>/status, as a number.
unsigned long long ignoredSignalsOf(const std::string& statusText) {
    std::istringstream lines(statusText);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("SigIgn:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    }
    return ~0ull;
}

TEST_F(LinuxCommandShellTest, ProgramGetsDefaultInterruptsAndTheDoorKeepsItsOwn) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction oldPipe {};
    ::sigaction(SIGPIPE, &ignore, &oldPipe);  // as the door runs

    const std::string program = script("signals", "cat /proc/$$/status");
    ScopedEnv comspec("COMSPEC", program.c_str());
    LinuxCommandShell shell(console_);
    const int code = codeOf(shell);

    struct sigaction afterInterrupt {};
    struct sigaction afterQuit {};
    struct sigaction afterPipe {};
    ::sigaction(SIGINT, nullptr, &afterInterrupt);
    ::sigaction(SIGQUIT, nullptr, &afterQuit);
    ::sigaction(SIGPIPE, &oldPipe, &afterPipe);

    EXPECT_EQ(code, 0);
    const unsigned long long ignored = ignoredSignalsOf(outputOf(program));
    for (const int s : {SIGINT, SIGQUIT, SIGPIPE}) {
        EXPECT_EQ(ignored & (1ull << (s - 1)), 0u) << "the program ignores signal " << s;
    }
    EXPECT_EQ(afterInterrupt.sa_handler, SIG_DFL);
    EXPECT_EQ(afterQuit.sa_handler, SIG_DFL);
    EXPECT_EQ(afterPipe.sa_handler, SIG_IGN);
}

}  // namespace
}  // namespace tarquell
