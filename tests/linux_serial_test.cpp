/*
 * Runs the serial line on real descriptors: pseudo-terminals whose master plays the caller, pipes
 * and /dev/null in place of the standard streams, and, when a library is preloaded, a terminal
 * with modem lines. The environment variables TARQUELL_COM1 and TARQUELL_COM2 name the device
 * behind a COM port, so they are set before open is called. open returns a channel that carries
 * the bytes, while the line itself answers for the modem registers through readPort and writePort,
 * also after the channel is closed. Waits for bytes have a time limit, so lost bytes fail a test
 * instead of hanging it.
 */
#include "src/platform/caller_line/linux_serial.hpp"
#include "src/platform/caller_line/linux_serial_port.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "src/door_error.hpp"
#include "src/platform/caller_line/open_text.hpp"
#include "src/platform/signals.hpp"

namespace tarquell {
namespace {

// COM1 has its registers from 0x3F8 on: modem control is at offset 4 and modem status at offset 6.
constexpr std::uint16_t com1Control = 0x3FC;
constexpr std::uint16_t com1Status = 0x3FE;
// Clear to send 0x10, data set ready 0x20 and carrier detect 0x80 add up to 0xB0; ring indicator,
// 0x40, is absent.
constexpr std::uint8_t ctsDsrDcd = 0xB0;
// How long a test waits for bytes to cross a pseudo-terminal before it fails.
constexpr auto patience = std::chrono::seconds(5);

// A terminal in the state a shell leaves it: line editing, echo, output
// processing, flow control, hang-up on close.
termios cookedMode(termios mode) {
    // These flags are the opposite of what an opened COM device must show, so a check for raw mode
    // cannot pass merely because of the terminal's defaults.
    mode.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    mode.c_iflag |= ICRNL | IXON;
    mode.c_oflag |= OPOST | ONLCR;
    mode.c_cflag |= HUPCL | CRTSCTS;
    mode.c_cflag &= ~CLOCAL;
    ::cfsetispeed(&mode, B38400);
    ::cfsetospeed(&mode, B38400);
    return mode;
}

// The test holds the master as the caller's side, and a descriptor of the
// slave of its own to look at the slave's modes.
class PseudoTerminal {
public:
    // An ASSERT cannot be used in a constructor, so a failed step just leaves slave_ at -1 and the
    // test asks ready(). The slave can be opened only after grantpt and unlockpt.
    PseudoTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        name_ = ::ptsname(master_);
        // This descriptor stays open for the object's whole life, so the modes can still be read
        // after the door has closed its own. O_NOCTTY keeps the terminal from becoming the test
        // process's controlling terminal.
        slave_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ >= 0) setSlaveMode(cookedMode(slaveMode()));
    }
    ~PseudoTerminal() {
        closeMaster();
        if (slave_ >= 0) ::close(slave_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool ready() const { return slave_ >= 0; }
    const std::string& name() const { return name_; }
    int slave() const { return slave_; }
    termios slaveMode() const {
        termios mode{};
        ::tcgetattr(slave_, &mode);
        return mode;
    }
    void setSlaveMode(const termios& mode) const { ::tcsetattr(slave_, TCSANOW, &mode); }

    // A short write counts as a failure. The ASSERT leaves only this function, so the calling test
    // goes on.
    void type(std::string_view bytes) const { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    // What has come through to the master: count bytes, or fewer when
    // patience runs out.
    std::string received(std::size_t count) const {
        std::string bytes;
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd entry{master_, POLLIN, 0};
            // Waiting in slices of 100 ms brings the loop back to its deadline even when nothing
            // arrives.
            if (::poll(&entry, 1, 100) <= 0) continue;
            char buffer[65536];
            // No more than the missing bytes are read, so anything beyond count stays for the next
            // call.
            const ssize_t got = ::read(master_, buffer, std::min(sizeof buffer, count - bytes.size()));
            if (got <= 0) break;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return bytes;
    }
    // The caller hangs up.
    void closeMaster() {
        if (master_ >= 0) ::close(master_);
        // The destructor closes the master too; -1 tells it that this has been done, since the
        // number may by then belong to another file.
        master_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string name_;
};

// Sets an environment variable for one scope. Copying is barred because each copy would put the
// old value back at its own end.
class ScopedVariable {
public:
    ScopedVariable(std::string name, const std::string& value) : name_(std::move(name)) {
        // The old value is copied before setenv runs, because the pointer from getenv need not
        // stay valid after the change.
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        ::setenv(name_.c_str(), value.c_str(), 1);
    }
    ~ScopedVariable() {
        // An empty old_ means that the variable was not set at all, which is not the same as set
        // to an empty text, so it is removed again.
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Waits until count bytes are waiting on the channel, or patience runs out.
int waitForInput(SerialChannel& channel, int count) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (channel.countWaiting() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd entry{channel.descriptor(), POLLIN, 0};
        ::poll(&entry, 1, 50);
    }
    // The count is taken afresh, so after a time-out the caller sees how many bytes did arrive and
    // can assert on it.
    return channel.countWaiting();
}

// The error that opening text gives: {0, ""} when it opens.
DoorError openFailure(LinuxSerialLine& line, const std::string& text) {
    try {
        // The returned channel is not kept: if the open succeeds, the channel is destroyed at once
        // and the device closed again.
        line.open(text);
    } catch (const DoorError& e) {
        return e;
    }
    return DoorError{0};
}

// All 256 byte values.
std::string everyByte() {
    std::string bytes;
    // The range takes in NUL, CR, LF, 0x7f and the flow control bytes 0x11 and 0x13, which a
    // terminal in cooked mode would change or act on.
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

TEST(LinuxSerialMode, TheOpenTextSetsTheFrameOverARawMode) {
    struct Case {
        std::string text;
        tcflag_t frame;  // CSIZE, PARENB, PARODD, CMSPAR, CSTOPB
        speed_t speed;
    };
    // A text with only a speed gets the default frame of 7 data bits, even parity and one stop
    // bit. CMSPAR turns odd parity into mark and even parity into space, which is why M has PARODD
    // and S does not.
    const std::vector<Case> cases = {
        {"COM2:2400,N,8,1,CS,DS,CD", CS8, B2400},
        {"COM1:9600,E,7,1,CS,DS,CD", CS7 | PARENB, B9600},
        {"COM3:2400", CS7 | PARENB, B2400},
        {"COM1:1200,O,5,2", CS5 | PARENB | PARODD | CSTOPB, B1200},
        {"COM1:300,S,6,1", CS6 | PARENB | CMSPAR, B300},
        {"COM1:4000000,M,8,2", CS8 | PARENB | CMSPAR | PARODD | CSTOPB, B4000000},
        {"COM1:50,E,8", CS8 | PARENB, B50},
    };
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ready());
    const termios cooked = pty.slaveMode();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Only a termios value is worked out here; nothing is set on the terminal, so every case
        // starts from the same cooked mode.
        const termios mode = lineModeFor(cooked, parseOpenText(c.text));
        EXPECT_EQ(mode.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), c.frame);
        EXPECT_EQ(mode.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
        EXPECT_EQ(mode.c_cflag & (CRTSCTS | HUPCL), 0u);
        EXPECT_EQ(mode.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(mode.c_iflag & (ICRNL | IXON | IXOFF | ISTRIP | INPCK), 0u);
        EXPECT_EQ(mode.c_oflag & OPOST, 0u);
        // With VMIN at 0, a read that finds no input could return 0, which is also how a hang-up
        // looks. VMIN 1 keeps the two apart.
        EXPECT_EQ(mode.c_cc[VMIN], 1);
        EXPECT_EQ(mode.c_cc[VTIME], 0);
        EXPECT_EQ(::cfgetospeed(&mode), c.speed);
        EXPECT_EQ(::cfgetispeed(&mode), c.speed);
    }
}

class LinuxSerialTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty.ready()); }

    // The order of these members matters: com1 is built from the terminal's name, so pty has to
    // come first. The variables are looked up at open, as later tests set TARQUELL_COM2 when line
    // already exists.
    PseudoTerminal pty;
    ScopedVariable com1{"TARQUELL_COM1", pty.name()};
    LinuxSerialLine line;
};

// A pseudo-terminal keeps 8 data bits without parity whatever it is told,
// so the frame is checked on lineModeFor above; here what the device keeps.
// Its speed is the front end's: the text's speed, any speed, 0 too, only
// shows on the status bar.
TEST_F(LinuxSerialTest, TheDeviceIsRawKeepsItsSpeedAndDoesNotBlock) {
    const speed_t speed = B38400;  // as cookedMode left it
    for (const std::string text : {"COM1:2400,N,8,1,CS,DS,CD", "COM1:115200,N,8,1,CS,DS,CD", "COM1:", "COM1:28800,N,8",
                                   "COM1:0,N,8,1,CS,DS,CD", "COM1:49", "COM1:4000001", "COM1:99999999999999"}) {
        SCOPED_TRACE(text);
        const auto channel = line.open(text);
        const termios mode = pty.slaveMode();
        // The open sets CLOCAL, so the driver ignores the carrier line, and clears hardware flow
        // control and HUPCL; cookedMode had all three the other way round.
        EXPECT_EQ(mode.c_cflag & (CLOCAL | CRTSCTS | HUPCL), tcflag_t(CLOCAL));
        EXPECT_EQ(mode.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(mode.c_oflag & OPOST, 0u);
        EXPECT_EQ(mode.c_iflag & (ICRNL | IXON), 0u);
        EXPECT_EQ(::cfgetospeed(&mode), speed);
        EXPECT_EQ(::cfgetispeed(&mode), speed);
        // An empty read is EAGAIN, never the 0 of a hang-up.
        EXPECT_NE(::fcntl(channel->descriptor(), F_GETFL) & O_NONBLOCK, 0);
        // A pseudo-terminal has no modem lines whose change would have to be looked for at
        // intervals.
        EXPECT_FALSE(channel->modemLinesNeedPolling());
        channel->close();
    }
}

TEST_F(LinuxSerialTest, ClosingRestoresTheModesButLeavesHupclCleared) {
    for (const bool explicitClose : {true, false}) {
        SCOPED_TRACE(explicitClose ? "close()" : "destructor");
        // The first pass leaves HUPCL cleared, so the cooked mode is set again; otherwise the
        // second pass would not show that the open cleared it.
        pty.setSlaveMode(cookedMode(pty.slaveMode()));
        {
            const auto channel = line.open("COM1:2400,N,8,1,CS,DS,CD");
            if (explicitClose) channel->close();
        }
        const termios mode = pty.slaveMode();
        // With HUPCL set, the last close of the device lowers the modem lines and hangs up on the
        // caller. It therefore stays cleared while the other modes come back.
        EXPECT_EQ(mode.c_cflag & HUPCL, 0u);
        EXPECT_EQ(mode.c_cflag & (CRTSCTS | CLOCAL), tcflag_t(CRTSCTS));
        EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), tcflag_t(ICANON | ECHO));
        EXPECT_EQ(mode.c_oflag & (OPOST | ONLCR), tcflag_t(OPOST | ONLCR));
        EXPECT_EQ(::cfgetospeed(&mode), speed_t(B38400));
    }
}

TEST_F(LinuxSerialTest, BytesPassUnchangedBothWays) {
    const auto channel = line.open("COM1:2400,N,8,1,CS,DS,CD");
    // With ONLCR still on, the LF among these bytes would reach the caller as CR LF, and the 256
    // bytes received would no longer match.
    EXPECT_EQ(channel->writeSome(everyByte()), 256u);
    EXPECT_EQ(pty.received(256), everyByte());

    EXPECT_FALSE(channel->inputWaiting());
    // The length is given because the text holds a NUL: a, b, CR, LF, NUL, 0x7f and 0xff make 7.
    const std::string typed("ab\r\n\0\x7f\xff", 7);
    pty.type(typed);
    ASSERT_EQ(waitForInput(*channel, 7), 7);
    std::string read;
    while (channel->inputWaiting()) read += static_cast<char>(channel->readCharacter());
    EXPECT_EQ(read, typed);
    EXPECT_EQ(channel->countWaiting(), 0);
}

// Nobody reads: a write takes what fits and returns, the next takes nothing;
// once the caller reads, the output descriptor says there is room, and the
// rest goes in order.
TEST_F(LinuxSerialTest, AWriteTakesWhatFitsWithoutWaitingAndTheRestGoesOnceTheCallerReads) {
    const auto channel = line.open("COM1:2400,N,8,1,CS,DS,CD");
    std::string bytes;
    // 4096 times 256 bytes is 1 MiB, far more than a pseudo-terminal holds, so the first write has
    // to come back short.
    for (int i = 0; i < 4096; ++i) bytes += everyByte();
    std::size_t sent = channel->writeSome(bytes);
    ASSERT_GT(sent, 0u);
    ASSERT_LT(sent, bytes.size());
    EXPECT_EQ(channel->writeSome(std::string_view(bytes).substr(sent)), 0u);

    std::string received;
    // The caller reads in a thread of its own because this one is busy writing: room appears only
    // while somebody empties the other end.
    std::thread caller([&] { received = pty.received(bytes.size()); });
    while (sent < bytes.size()) {
        // A writeSome that takes nothing is no error, so the wait for room is left to poll; ten
        // seconds without any fails the test.
        pollfd room{channel->outputDescriptor(), POLLOUT, 0};
        ASSERT_EQ(::poll(&room, 1, 10000), 1) << "no room after " << sent << " bytes";
        sent += channel->writeSome(std::string_view(bytes).substr(sent));
    }
    caller.join();
    // The comparison is made inside EXPECT_TRUE so that a failure prints two counts and not the
    // two texts of a megabyte.
    EXPECT_TRUE(received == bytes) << received.size() << " of " << bytes.size() << " bytes, or not in order";
}

// What tarquell --list shows of the line: a pseudo-terminal by its device,
// also behind a link of a front end's own naming.
TEST_F(LinuxSerialTest, APseudoTerminalIsOneAlsoBehindALink) {
    char folder[] = "/tmp/tarquell-link-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string link = std::string(folder) + "/ttyBBS1";
    ASSERT_EQ(::symlink(pty.name().c_str(), link.c_str()), 0);
    for (const std::string& path : {pty.name(), link}) {
        SCOPED_TRACE(path);
        const ScopedVariable com2("TARQUELL_COM2", path);
        LinuxSerialLine opened;
        const auto channel = opened.open("COM2:2400,N,8,1,CS,DS,CD");
        // The kind is found through the link, but the text names the path as it was set, not the
        // device that the link leads to.
        EXPECT_EQ(opened.lineKind(), "pseudo-terminal " + path);
        channel->close();
    }
    ::unlink(link.c_str());
    ::rmdir(folder);
}

TEST_F(LinuxSerialTest, ModemStatusOfAPseudoTerminalShowsCtsDsrAndCarrier) {
    const auto channel = line.open("COM1:2400,N,8,1,CS,DS,CD");
    // The status register is at offset 6 from whatever base the port has.
    for (const std::uint16_t address : {com1Status, std::uint16_t{0x2FE}, std::uint16_t{0x3EE}, std::uint16_t{0x106}})
        EXPECT_EQ(line.readPort(address), ctsDsrDcd) << address;
    // These are the offsets 0, 1, 2, 3, 5 and 7 from COM1's base. Offset 4 is left out because
    // modem control has a value of its own.
    for (const std::uint16_t address : {0x3F8, 0x3F9, 0x3FA, 0x3FB, 0x3FD, 0x3FF})
        EXPECT_EQ(line.readPort(address), 0) << address;
}

TEST_F(LinuxSerialTest, AHangUpClearsCarrierAndLaterWritesAreDropped) {
    // writeAfterAWrite: a write that went through looks no further, so the
    // next write is the one that finds the hang-up.
    enum class FirstNotice { statusRead, write, inputCheck, writeAfterAWrite };
    for (const FirstNotice notice :
         {FirstNotice::statusRead, FirstNotice::write, FirstNotice::inputCheck, FirstNotice::writeAfterAWrite}) {
        SCOPED_TRACE(static_cast<int>(notice));
        // A hang-up cannot be undone, so each pass gets a new terminal, set as COM2 beside the
        // fixture's COM1.
        PseudoTerminal caller;
        ASSERT_TRUE(caller.ready());
        const ScopedVariable com2("TARQUELL_COM2", caller.name());
        const auto channel = line.open("COM2:2400,N,8,1,CS,DS,CD");
        if (notice == FirstNotice::writeAfterAWrite) {
            EXPECT_EQ(channel->writeSome("before"), 6u);
            // The write has gone through, so carrier is still reported; the hang-up below then has
            // to be noticed on a line that last looked healthy.
            EXPECT_EQ(line.readPort(0x2FE), ctsDsrDcd);
        }
        caller.closeMaster();
        try {
            if (notice == FirstNotice::write || notice == FirstNotice::writeAfterAWrite) {
                // The full 17 bytes are reported as taken although nobody gets them; a smaller
                // number would make a sender that waits for room try again.
                EXPECT_EQ(channel->writeSome("after the hang-up"), 17u);
            }
            if (notice == FirstNotice::inputCheck) {
                EXPECT_FALSE(channel->inputWaiting());
            }
            // Only carrier goes: of 0xB0, the 0x30 of clear to send and data set ready stays.
            EXPECT_EQ(line.readPort(0x2FE), modemStatus::clearToSend | modemStatus::dataSetReady);
            EXPECT_EQ(channel->writeSome(everyByte()), 256u) << "dropped, as by a modem without carrier";
            EXPECT_FALSE(channel->inputWaiting());
            EXPECT_EQ(channel->countWaiting(), 0);
            channel->close();
        } catch (const DoorError& e) {
            // The error is turned into a failure here, so the remaining ways of noticing a hang-up
            // are still tried.
            ADD_FAILURE() << "DoorError " << e.code;
        }
    }
}

TEST_F(LinuxSerialTest, ModemControlKeepsTheLastValueWrittenWithoutModemLines) {
    // Before any open there is no line to answer.
    line.writePort(com1Control, 0);
    EXPECT_EQ(line.readPort(com1Control), 0);
    EXPECT_EQ(line.readPort(com1Status), 0);

    const auto channel = line.open("COM1:2400,N,8,1,CS,DS,CD");
    // Opening raises both lines by itself: 0x01 for data terminal ready and 0x02 for request to
    // send.
    EXPECT_EQ(line.readPort(com1Control), modemControl::dataTerminalReady | modemControl::requestToSend);
    line.writePort(com1Control, modemControl::dataTerminalReady);
    EXPECT_EQ(line.readPort(com1Control), modemControl::dataTerminalReady);
    // 0x0B is both lines plus bit 3. Bit 3 belongs to neither of them, but without real modem
    // lines the value is kept as written and read back whole.
    line.writePort(com1Control, 0x0B);
    line.writePort(0x3FD, 0xFF);  // not a modem register
    EXPECT_EQ(line.readPort(com1Control), 0x0B);

    channel->close();
    // The register outlives the channel: the last value can still be read after the close, and a
    // new one still written.
    EXPECT_EQ(line.readPort(com1Control), 0x0B);
    line.writePort(com1Control, 0x0A);
    EXPECT_EQ(line.readPort(com1Control), 0x0A);
}

// The code of opening text, in a child that runs as nobody when the test
// runs as root (for whom no permission is ever denied).
int openErrorWithoutPrivileges(const std::string& text) {
    const pid_t child = ::fork();
    if (child == 0) {
        // Group before user, since nobody may not change the group. 255 stands for a failed change
        // of user.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(255);
        LinuxSerialLine line;
        ::_exit(openFailure(line, text).code);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit status lies between 0 and 255, so -1 can only mean that the child did not end by
    // itself.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(LinuxSerialTest, OpenFailuresGiveTheirCodes) {
    // The process number keeps two runs at the same time out of each other's folder.
    const std::string folder = ::testing::TempDir() + "tarquell-serial-" + std::to_string(::getpid());
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string plainFile = folder + "/plain";
    const std::string lockedFile = folder + "/locked";
    std::ofstream(plainFile) << "not a terminal";
    std::ofstream(lockedFile) << "not for us";
    ::chmod(lockedFile.c_str(), 0);

    struct Case {
        std::string device;  // for TARQUELL_COM2
        std::string text;
        int code;
        std::string detail;  // what the sysop is told failed
    };
    const std::vector<Case> cases = {
        {folder + "/missing", "COM2:2400", errors::deviceUnavailable, "COM2 is " + folder + "/missing"},
        {plainFile + "/ttyS1", "COM2:2400", errors::deviceUnavailable,
         "COM2 is " + plainFile + "/ttyS1: Not a directory"},
        {plainFile, "COM2:2400,N,8,1", errors::deviceUnavailable, "COM2 is " + plainFile + ", which is no terminal"},
        {folder, "COM2:2400", errors::pathFileAccessError, "COM2 is " + folder + ": Is a directory"},
        {pty.name(), "COM2:fast", errors::illegalFunctionCall, "speed \"fast\" in COM2:fast"},
        {pty.name(), "COM2:2400,N,8,1,XON", errors::illegalFunctionCall, "option \"XON\" in COM2:2400,N,8,1,XON"},
        // Descriptor 5 was not open at entry.
        {pty.name(), "COM5:2400", errors::badFileName, "COM5 is descriptor 5, which the door was not given open"},
        {pty.name(), "FD0:2400", errors::badFileName, "FD0 is descriptor 0, which the door was not given open"},
        {pty.name(), "COM2", errors::badFileName, "no port named in \"COM2\""},
    };
    for (const Case& c : cases) {
        const ScopedVariable com2("TARQUELL_COM2", c.device);
        // A text that opens against expectation gives code 0 and no detail, so both checks below
        // would report it.
        const DoorError error = openFailure(line, c.text);
        EXPECT_EQ(error.code, c.code) << c.text << " on " << c.device;
        EXPECT_EQ(error.file, c.detail) << c.text << " on " << c.device;
    }
    {
        const ScopedVariable com2("TARQUELL_COM2", lockedFile);
        EXPECT_EQ(openErrorWithoutPrivileges("COM2:2400"), errors::permissionDenied);
    }
    // A text that is refused leaves the device as it was.
    EXPECT_NE(pty.slaveMode().c_lflag & ICANON, 0u);

    ::unlink(plainFile.c_str());
    ::unlink(lockedFile.c_str());
    ::rmdir(folder.c_str());
}

TEST(RelayLinger, TheSettingIsAWholeNumberOfMillisecondsUpToFiveSeconds) {
    using std::chrono::milliseconds;
    // nullptr stands for a variable that is not set and gives the default, while an unusable text
    // gives nullopt. "0750" is read as decimal 750, not as octal, and both limits, 0 and 5000, are
    // allowed.
    const std::pair<const char*, std::optional<milliseconds>> cases[] = {
        {nullptr, line::defaultRelayLinger}, {"0", milliseconds(0)}, {"5000", milliseconds(5000)},
        {"0750", milliseconds(750)}, {"5001", std::nullopt}, {"", std::nullopt}, {"-1", std::nullopt},
        {"300ms", std::nullopt}, {" 300", std::nullopt}, {"99999999999", std::nullopt},
    };
    // A null pointer must not be streamed as text, so the first case is shown as "unset".
    for (const auto& [text, expected] : cases) EXPECT_EQ(line::relayLingerSetting(text), expected) << (text ? text : "unset");
}

// Owns both ends of a pipe. A test can close one early to play a caller who is gone; if the pipe
// cannot be made, both ends are -1.
class Pipe {
public:
    Pipe() {
        if (::pipe2(ends_, O_CLOEXEC) != 0) ends_[0] = ends_[1] = -1;
    }
    ~Pipe() {
        closeEnd(0);
        closeEnd(1);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int readEnd() const { return ends_[0]; }
    int writeEnd() const { return ends_[1]; }
    void closeEnd(int i) {
        if (ends_[i] >= 0) ::close(ends_[i]);
        // Setting -1 lets the destructor call closeEnd for both ends even when a test has closed
        // one itself.
        ends_[i] = -1;
    }

private:
    int ends_[2];
};

// Runs body with descriptors 0 and 1 on input and output, and gives the
// code of a DoorError it throws (0 for none). Assertions belong after it:
// a failure reported inside would go to the redirected output.
template <typename Body>
int onStandardStreams(int input, int output, const Body& body) {
    // What stdout has buffered so far is written now, while descriptor 1 is still the real output;
    // the second flush does the same for the body's text before the streams come back.
    std::fflush(stdout);
    const int savedInput = ::dup(STDIN_FILENO);
    const int savedOutput = ::dup(STDOUT_FILENO);
    ::dup2(input, STDIN_FILENO);
    ::dup2(output, STDOUT_FILENO);
    int code = 0;
    try {
        body();
    } catch (const DoorError& e) {
        code = e.code;
    }
    std::fflush(stdout);
    // Each stream is put back from its saved copy and the copy is closed. If dup gave -1, the
    // stream was not open before, so the descriptor itself is closed and the old state is back.
    for (const auto& [saved, fd] : {std::pair{savedInput, STDIN_FILENO}, std::pair{savedOutput, STDOUT_FILENO}}) {
        if (saved >= 0) ::dup2(saved, fd);
        ::close(saved >= 0 ? saved : fd);
    }
    return code;
}

TEST(LinuxSerialStandardStreams, ATerminalGoesRawForTheSessionAndBack) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ready());
    LinuxSerialLine line;
    std::optional<tcflag_t> localModesWhenTaken;
    // The callback looks at the terminal at the moment it is called; finding ICANON still set
    // proves that it runs before the terminal goes raw.
    line.onStandardStreamsTaken = [&] { localModesWhenTaken = pty.slaveMode().c_lflag; };
    termios raw{};
    termios restored{};
    // The starting values here and below are ones that the checks refuse, so a result that the
    // body did not reach cannot pass.
    bool pollsModemLines = true;
    std::string echoed;
    std::string typed;
    std::uint8_t status = 0;
    std::uint8_t control = 0;
    bool realStreamsOpen = false;
    const int error = onStandardStreams(pty.slave(), pty.slave(), [&] {
        const auto channel = line.open("COM0:STDIO");
        raw = pty.slaveMode();
        pollsModemLines = channel->modemLinesNeedPolling();
        EXPECT_EQ(channel->writeSome(everyByte()), 256u);
        echoed = pty.received(256);
        pty.type("k\r");
        waitForInput(*channel, 2);
        while (channel->inputWaiting()) typed += static_cast<char>(channel->readCharacter());
        status = line.readPort(com1Status);
        line.writePort(com1Control, modemControl::dataTerminalReady);
        control = line.readPort(com1Control);
        channel->close();
        restored = pty.slaveMode();
        // F_GETFD fails on a closed descriptor, so this shows whether 0 and 1 are still open after
        // the channel's close.
        realStreamsOpen = ::fcntl(STDIN_FILENO, F_GETFD) != -1 && ::fcntl(STDOUT_FILENO, F_GETFD) != -1;
    });
    ASSERT_EQ(error, 0);

    ASSERT_TRUE(localModesWhenTaken.has_value());
    EXPECT_NE(*localModesWhenTaken & ICANON, 0u) << "told after the streams were taken";
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    // Unlike a COM device, the standard terminal keeps its control modes: HUPCL and CRTSCTS stay
    // set and CLOCAL stays clear, as cookedMode left them.
    EXPECT_EQ(raw.c_cflag & (HUPCL | CRTSCTS | CLOCAL), tcflag_t(HUPCL | CRTSCTS)) << "line modes are the front end's";
    EXPECT_EQ(::cfgetospeed(&raw), speed_t(B38400));
    EXPECT_FALSE(pollsModemLines);
    EXPECT_EQ(echoed, everyByte());
    EXPECT_EQ(typed, "k\r");
    EXPECT_EQ(status, ctsDsrDcd);
    EXPECT_EQ(control, modemControl::dataTerminalReady);
    EXPECT_EQ(restored.c_lflag & (ICANON | ECHO), tcflag_t(ICANON | ECHO));
    EXPECT_EQ(restored.c_oflag & OPOST, tcflag_t(OPOST));
    EXPECT_TRUE(realStreamsOpen) << "the close took the real standard streams with it";
}

TEST(LinuxSerialStandardStreams, EndOfInputIsAHangUpOnceWhatCameBeforeItIsRead) {
    Pipe input;
    Pipe output;
    ASSERT_EQ(::write(input.writeEnd(), "ok", 2), 2);
    // With its only write end closed, the pipe gives the two bytes and then end of input.
    input.closeEnd(1);
    LinuxSerialLine line;
    std::uint8_t statusBefore = 0;
    std::uint8_t statusAfter = 0;
    std::string typed;
    const int error = onStandardStreams(input.readEnd(), output.writeEnd(), [&] {
        const auto channel = line.open("COM0:STDIO");
        // The end of input is already there behind the two bytes, but carrier must stay until they
        // have been read.
        statusBefore = line.readPort(com1Status);
        while (channel->inputWaiting()) typed += static_cast<char>(channel->readCharacter());
        statusAfter = line.readPort(com1Status);
    });
    ASSERT_EQ(error, 0);
    EXPECT_EQ(statusBefore, ctsDsrDcd);
    EXPECT_EQ(typed, "ok");
    EXPECT_EQ(statusAfter & modemStatus::carrierDetect, 0);
}

TEST(LinuxSerialStandardStreams, TheEndOfInputThatCannotCountIsFoundByARead) {
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(null, 0);
    LinuxSerialLine line;
    bool waiting = true;
    std::uint8_t status = 0;
    const int error = onStandardStreams(null, null, [&] {
        const auto channel = line.open("COM0:STDIO");
        // The order matters: /dev/null cannot say how many bytes wait, so it takes the read made
        // by this check to find the end, and the status is read after it.
        waiting = channel->inputWaiting();
        status = line.readPort(com1Status);
    });
    ::close(null);
    ASSERT_EQ(error, 0);
    EXPECT_FALSE(waiting);
    EXPECT_EQ(status & modemStatus::carrierDetect, 0);
}

// A reader that does not read: the door's writes take what fits and never
// block, through a description of its own, while the BBS's stays blocking.
TEST(LinuxSerialStandardStreams, OutputThatIsNotReadTakesWhatFitsWithoutBlocking) {
    Pipe input;
    Pipe output;
    LinuxSerialLine line;
    // 1 MiB is more than a pipe holds by default, so the first write fills it and the second finds
    // no room.
    const std::string bytes(1 << 20, 'x');
    std::size_t first = 0;
    std::size_t second = 1;
    const int error = onStandardStreams(input.readEnd(), output.writeEnd(), [&] {
        const auto channel = line.open("COM0:STDIO");
        first = channel->writeSome(bytes);
        second = channel->writeSome(bytes);
    });
    ASSERT_EQ(error, 0);
    EXPECT_GT(first, 0u);
    EXPECT_LT(first, bytes.size());
    EXPECT_EQ(second, 0u);
    // The non-blocking flag belongs to the open file description, which duplicated descriptors
    // share. Setting it through descriptor 1 would therefore show here, on the test's own end.
    EXPECT_EQ(::fcntl(output.writeEnd(), F_GETFL) & O_NONBLOCK, 0);
}

TEST(LinuxSerialStandardStreams, OutputWithoutAReaderIsAHangUpNotAnError) {
    struct sigaction ignore {};
    struct sigaction previous {};
    // A write to a pipe without a reader raises SIGPIPE, which by default ends the process.
    // Ignored, it leaves the write to fail with an error that the channel can take as a hang-up.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);  // as the door's signal handling does
    Pipe input;
    Pipe output;
    output.closeEnd(0);
    LinuxSerialLine line;
    std::uint8_t status = 0;
    const int error = onStandardStreams(input.readEnd(), output.writeEnd(), [&] {
        const auto channel = line.open("COM0:STDIO");
        EXPECT_EQ(channel->writeSome("nobody reads this"), 17u);
        status = line.readPort(com1Status);
    });
    ::sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(status & modemStatus::carrierDetect, 0);
}

// Runs only with tests/preload/modem_lines_preload.c preloaded (see
// tests/preload/check_preload.sh), which gives a pseudo-terminal modem lines
// kept in the file that TARQUELL_TEST_MODEM_FILE names.
TEST(LinuxSerialPreload, TheModemLinesAreTheDevicesAndAnswerAfterTheClose) {
    const char* modemFile = std::getenv("TARQUELL_TEST_MODEM_FILE");
    if (modemFile == nullptr) GTEST_SKIP() << "needs the modem-line library preloaded";
    const std::string file = modemFile;
    const auto setLines = [&](int bits) {
        // The lines are written to a second file that is then renamed over the first, so a reader
        // finds either the old value or the new one and not half of it.
        std::ofstream(file + ".new") << bits << '\n';
        ASSERT_EQ(std::rename((file + ".new").c_str(), file.c_str()), 0);
    };
    const auto lines = [&] {
        // -1 stays when the file cannot be opened, and no set of modem lines is equal to it.
        int bits = -1;
        std::ifstream(file) >> bits;
        return bits;
    };
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ready());
    const ScopedVariable com1("TARQUELL_COM1", pty.name());
    LinuxSerialLine line;

    setLines(TIOCM_CTS | TIOCM_DSR | TIOCM_CAR | TIOCM_DTR | TIOCM_RTS);
    const auto channel = line.open("COM1:2400,N,8,1,CS,DS,CD");
    EXPECT_TRUE(channel->modemLinesNeedPolling());
    EXPECT_EQ(line.readPort(com1Status), ctsDsrDcd);
    EXPECT_EQ(line.readPort(com1Control), modemControl::dataTerminalReady | modemControl::requestToSend);

    // Carrier lost, CTS held low, ringing.
    setLines(TIOCM_DSR | TIOCM_RNG | TIOCM_DTR);
    EXPECT_EQ(line.readPort(com1Status), modemStatus::dataSetReady | modemStatus::ringIndicator);
    EXPECT_EQ(line.readPort(com1Control), modemControl::dataTerminalReady);
    line.writePort(com1Control, modemControl::requestToSend);
    // The write raised request to send and dropped data terminal ready; the lines that the modem
    // sets, DSR and ring, are untouched.
    EXPECT_EQ(lines(), TIOCM_DSR | TIOCM_RNG | TIOCM_RTS);

    // After the close every access reopens the device.
    channel->close();
    line.writePort(com1Control, modemControl::dataTerminalReady | modemControl::requestToSend);
    EXPECT_EQ(lines(), TIOCM_DSR | TIOCM_RNG | TIOCM_DTR | TIOCM_RTS);
    setLines(TIOCM_CAR | TIOCM_DTR);
    EXPECT_EQ(line.readPort(com1Status), modemStatus::carrierDetect);
    EXPECT_EQ(line.readPort(com1Control), modemControl::dataTerminalReady);

    // A device that can no longer be opened leaves the last values.
    pty.closeMaster();
    setLines(TIOCM_CTS);
    // With the master gone the slave can no longer be opened, so the CTS just set is not seen and
    // the carrier read before is given again. The write below does not reach the lines either.
    EXPECT_EQ(line.readPort(com1Status), modemStatus::carrierDetect);
    line.writePort(com1Control, 0);
    EXPECT_EQ(lines(), TIOCM_CTS);
}

}  // namespace
}  // namespace tarquell
