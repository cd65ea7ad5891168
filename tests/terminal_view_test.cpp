#include "src/platform/console/terminal_view.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace tarquell {
namespace {

using namespace std::chrono_literals;

// The clock of the views under test: moves only when a test moves it.
TerminalView::Clock::time_point fakeNow{};
TerminalView::Clock::time_point readFakeClock() { return fakeNow; }

// An encoder that makes the stream easy to read: "<full:TEXT>" for a whole
// redraw, "<diff:TEXT>" for a change, TEXT being row 1 of the next screen
// and the padding a test asks for.
std::string padding;
std::string markedUpdate(const ScreenModel* previous, const ScreenModel& next, Viewport viewport) {
    const std::string size = std::to_string(viewport.rows) + "x" + std::to_string(viewport.columns);
    if (previous == nullptr) return "<full " + size + ":" + next.trimmedRowText(1) + padding + ">";
    if (*previous == next) return "";
    return "<diff:" + next.trimmedRowText(1) + ">";
}

ScreenModel screenWith(std::string_view text) {
    ScreenModel screen;
    screen.write(text);
    return screen;
}

// A pipe as the terminal: the view writes to the non-blocking write end,
// the test reads (or does not read) at the other. Its buffer is one page,
// so that a test fills it with little.
class PipeTerminal {
public:
    PipeTerminal() {
        int ends[2];
        if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return;
        readEnd_ = ends[0];
        writeEnd_ = OwnedDescriptor(ends[1]);
        ::fcntl(readEnd_, F_SETPIPE_SZ, 4096);
        capacity_ = static_cast<std::size_t>(::fcntl(readEnd_, F_GETPIPE_SZ));
    }
    ~PipeTerminal() { closeReader(); }
    OwnedDescriptor takeWriteEnd() { return std::move(writeEnd_); }
    std::size_t capacity() const { return capacity_; }

    std::string readAll() const {
        std::string bytes;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(readEnd_, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
        return bytes;
    }
    void closeReader() {
        if (readEnd_ >= 0) ::close(readEnd_);
        readEnd_ = -1;
    }

private:
    int readEnd_ = -1;
    OwnedDescriptor writeEnd_;
    std::size_t capacity_ = 0;
};

TerminalView::Options testOptions(std::size_t pendingLimit = 32 * 1024) {
    TerminalView::Options options;
    options.encoder = markedUpdate;
    options.pendingLimit = pendingLimit;
    options.now = readFakeClock;
    return options;
}

// Everything the terminal gets once it reads again until the view has no more.
std::string readUntilDrained(TerminalView& view, PipeTerminal& terminal) {
    std::string stream = terminal.readAll();
    while (view.wantsToWrite()) {
        view.flush();
        stream += terminal.readAll();
    }
    return stream;
}

// Fills the pipe up to its last byte, so that the next update waits whole.
void fillPipe(TerminalView& view, PipeTerminal& terminal) {
    view.send(std::string(terminal.capacity(), '.'));
}

TEST(TerminalView, ShowsTheScreenThenOnlyItsChanges) {
    PipeTerminal terminal;
    TerminalView view(terminal.takeWriteEnd(), Viewport{24, 80}, testOptions());
    view.present(screenWith("one"));
    view.present(screenWith("one"));
    view.present(screenWith("two"));
    EXPECT_EQ(terminal.readAll(), "<full 24x80:one><diff:two>");
    EXPECT_FALSE(view.wantsToWrite());

    view.resize(Viewport{10, 40});
    view.present(screenWith("two"));
    view.forgetShown();
    view.present(screenWith("two"));
    EXPECT_EQ(terminal.readAll(), "<full 10x40:two><full 10x40:two>");
}

TEST(TerminalView, WhatTheTerminalCannotTakeWaitsAndFollowsInOrder) {
    PipeTerminal terminal;
    TerminalView view(terminal.takeWriteEnd(), Viewport{}, testOptions());
    // The first update is cut by the full pipe: its rest and the next wait.
    const std::string longText(40, 'x');
    view.send(std::string(terminal.capacity() - 5, '.'));
    view.present(screenWith(longText));
    view.present(screenWith("next"));
    EXPECT_TRUE(view.wantsToWrite());

    const std::string stream = readUntilDrained(view, terminal);
    EXPECT_EQ(stream, std::string(terminal.capacity() - 5, '.') + "<full 25x80:" + longText + "><diff:next>");
    EXPECT_FALSE(view.wantsToWrite());
}

TEST(TerminalView, AStaleTerminalGetsTheUpdateItBeganThenOneRedraw) {
    PipeTerminal terminal;
    TerminalView view(terminal.takeWriteEnd(), Viewport{}, testOptions());
    // Longer than the pipe's buffer, so that it is written in part.
    padding = std::string(terminal.capacity(), '-');
    view.present(screenWith("begun"));
    padding.clear();
    view.present(screenWith("queued"));
    view.send("<sent>");
    fakeNow += 1s;
    EXPECT_TRUE(view.stale());
    view.present(screenWith("dropped"));
    view.present(screenWith("latest"));

    const std::string stream = readUntilDrained(view, terminal);
    EXPECT_EQ(stream, 
              "<full 25x80:begun" + std::string(terminal.capacity(), '-') + "><full 25x80:latest><sent>");
    view.present(screenWith("after"));
    EXPECT_EQ(terminal.readAll(), "<diff:after>");
}

TEST(TerminalView, ATerminalThatTakesBytesWithinTheSecondIsNotStale) {
    PipeTerminal terminal;
    TerminalView view(terminal.takeWriteEnd(), Viewport{}, testOptions());
    fillPipe(view, terminal);
    view.present(screenWith("one"));
    fakeNow += 900ms;
    terminal.readAll();
    view.flush();  // takes the update: progress
    fillPipe(view, terminal);
    view.present(screenWith("two"));
    fakeNow += 900ms;
    EXPECT_FALSE(view.stale());
    view.present(screenWith("three"));
    const std::string stream = readUntilDrained(view, terminal);
    EXPECT_TRUE(stream.ends_with("<diff:two><diff:three>")) << stream;
}

TEST(TerminalView, PendingOutputStaysBoundedByOneUpdateAndTheLimit) {
    PipeTerminal terminal;
    constexpr std::size_t limit = 1000;
    TerminalView view(terminal.takeWriteEnd(), Viewport{}, testOptions(limit));
    fillPipe(view, terminal);
    for (int i = 0; i < 2000; ++i) {
        view.present(screenWith("change " + std::to_string(i)));
        ASSERT_LE(view.pendingBytes(), limit);
    }
    const std::string stream = readUntilDrained(view, terminal);
    // Changes were dropped for redraws, and the terminal ends on the last screen.
    EXPECT_LT(stream.size(), terminal.capacity() + 2000 * std::string_view("<diff:change 1000>").size());
    EXPECT_TRUE(stream.ends_with("change 1999>")) << stream.substr(stream.size() - 100);
    EXPECT_NE(stream.find("<full 25x80:change"), std::string::npos);
}

TEST(TerminalView, ARealScreenRedrawStaysWithinTheDefaultLimit) {
    // The limit is "about one screen": a whole redraw of a busy screen fits.
    ScreenModel busy;
    for (int row = 1; row <= ScreenModel::rows; ++row) {
        for (int column = 1; column <= ScreenModel::columns; ++column) {
            busy.setColour((row + column) % 16, column % 8);
            busy.write(std::string(1, static_cast<char>(0xB0 + column % 3)));
        }
    }
    EXPECT_LE(renderChanges(nullptr, busy).size(), TerminalView::Options{}.pendingLimit);
}

TEST(TerminalView, AFailedWriteBreaksTheViewAndDropsItsOutput) {
    ::signal(SIGPIPE, SIG_IGN);
    PipeTerminal terminal;
    TerminalView view(terminal.takeWriteEnd(), Viewport{}, testOptions());
    fillPipe(view, terminal);
    view.present(screenWith("waiting"));
    terminal.closeReader();
    view.flush();
    EXPECT_TRUE(view.broken());
    EXPECT_FALSE(view.wantsToWrite());
    EXPECT_EQ(view.pendingBytes(), 0u);
    view.present(screenWith("more"));
    EXPECT_EQ(view.pendingBytes(), 0u);
}

TEST(TerminalView, FinishGivesUpOnATerminalThatTakesNothing) {
    PipeTerminal terminal;
    TerminalView::Options options;
    options.encoder = markedUpdate;
    options.staleAfter = 50ms;  // real clock: finish waits in poll
    TerminalView view(terminal.takeWriteEnd(), Viewport{}, options);
    fillPipe(view, terminal);
    view.present(screenWith("last"));
    EXPECT_FALSE(view.finish(10s));
    EXPECT_FALSE(view.finish(10s, 20ms));
    EXPECT_TRUE(view.wantsToWrite());
    terminal.readAll();
    EXPECT_TRUE(view.finish(10s));
    EXPECT_TRUE(terminal.readAll().ends_with("<full 25x80:last>"));
}

TEST(TerminalView, ABlockingDescriptorIsWrittenOnlyWhenItHasRoom) {
    PipeTerminal terminal;
    OwnedDescriptor output = terminal.takeWriteEnd();
    ::fcntl(output.get(), F_SETFL, ::fcntl(output.get(), F_GETFL) & ~O_NONBLOCK);
    TerminalView::Options options = testOptions();
    options.mayBlock = true;
    TerminalView view(std::move(output), Viewport{}, options);
    fillPipe(view, terminal);  // returns: it stops where poll reports no room
    view.present(screenWith("later"));
    EXPECT_TRUE(view.wantsToWrite());
    EXPECT_EQ(readUntilDrained(view, terminal), std::string(terminal.capacity(), '.') + "<full 25x80:later>");
}

TEST(OpenOwnOutput, ReopensATerminalNonBlockingAndLeavesTheInheritedOneAlone) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    const OwnedDescriptor own = openOwnOutput(slave);
    ASSERT_TRUE(own.valid());
    EXPECT_NE(::fcntl(own.get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(::fcntl(slave, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(::write(own.get(), "hi", 2), 2);
    char buffer[8] = {};
    pollfd readable{master, POLLIN, 0};
    ASSERT_EQ(::poll(&readable, 1, 5000), 1);
    EXPECT_EQ(::read(master, buffer, sizeof buffer), 2);
    ::close(slave);
    ::close(master);

}

}  // namespace
}  // namespace tarquell
