#include "src/platform/caller_line/linux_serial.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <optional>
#include <utility>

#include "src/door_error.hpp"
#include "src/platform/caller_line/linux_line.hpp"
#include "src/platform/caller_line/linux_serial_port.hpp"
#include "src/platform/caller_line/linux_socket_line.hpp"
#include "src/platform/caller_line/linux_standard_streams.hpp"
#include "src/platform/caller_line/open_text.hpp"
#include "src/platform/caller_line/tcp_connection.hpp"
#include "src/platform/owned_descriptor.hpp"

namespace tarquell {

namespace {

using line::fail;

constexpr int highestSerialPort = 4;
constexpr int connectTimeoutMs = 5000;

int openErrorCode(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
    case EBUSY:  // held exclusively by another program
        return errors::deviceUnavailable;
    case EACCES:
    case EPERM:
        return errors::permissionDenied;
    case EISDIR:
        return errors::pathFileAccessError;
    default:
        return errors::deviceIoError;
    }
}

// The device that TARQUELL_COMn names; none when it is unset or empty.
std::optional<std::string> namedDevice(int port) {
    const std::string variable = "TARQUELL_COM" + std::to_string(port);
    const char* path = std::getenv(variable.c_str());
    if (path == nullptr || *path == '\0') return std::nullopt;
    return std::string(path);
}

// The port's name as the open text gives it: "COM2", "FD3".
std::string portName(const OpenSettings& settings) {
    return (settings.descriptorNamed ? "FD" : "COM") + std::to_string(settings.port);
}

// The error of a device that cannot be opened, naming it (label) and, where
// it is not simply missing, the reason.
DoorError openError(int err, const std::string& label) {
    return DoorError{openErrorCode(err), err == ENOENT ? label : label + ": " + std::strerror(err)};
}

// True when device (terminalDevice's number) is the terminal that standard
// input is; standard input is not asked when it is known to be none.
bool isOwnTerminal(long device, bool inputMayBeTerminal) {
    return device >= 0 && inputMayBeTerminal && device == line::terminalDevice(STDIN_FILENO);
}

// The path a descriptor was opened by, for reopening it after the close;
// empty when there is none.
std::string pathOfDescriptor(int fd) {
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t size = ::readlink(link.c_str(), path, sizeof path - 1);
    if (size <= 0 || path[0] != '/') return std::string();
    return std::string(path, static_cast<std::size_t>(size));
}

// A descriptor of the door's own on the terminal behind the inherited fd, in
// a file description of its own, so that O_NONBLOCK and the close do not
// reach the BBS's copy; a plain duplicate where the terminal cannot be
// reopened.
OwnedDescriptor ownDescriptorOnTerminal(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    OwnedDescriptor own(::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (own.valid()) return own;
    OwnedDescriptor copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!copy.valid()) fail(errors::deviceIoError);
    return copy;
}

}  // namespace

namespace {

// By the device, not its name: a front end's pseudo-terminal is often
// reached through a link of its own (/dev/ttyBBS1).
std::string terminalKind(long device, const std::string& path) {
    return (line::isPseudoTerminalDevice(device) ? "pseudo-terminal " : "serial device ") + path;
}

}  // namespace

std::shared_ptr<LinuxLine> LinuxSerialLine::openStandardStreams() {
    if (onStandardStreamsTaken) onStandardStreamsTaken();
    lineKind_ = "standard streams";
    return standardStreamsLine(relayLinger);
}

std::unique_ptr<SerialChannel> LinuxSerialLine::open(const std::string& openText) {
    if (openText.rfind(connectOpenPrefix, 0) == 0) {
        const std::optional<TcpAddress> address = parseTcpAddress(openText.substr(connectOpenPrefix.size()));
        if (!address) fail(errors::badFileName);
        // Without a connection a stop signal came: a line already hung up,
        // and the door ends at its next step.
        line_ = plainSocketLine(connectTo(*address, connectTimeoutMs));
        lineKind_ = "TCP connection to " + address->text;
        return std::make_unique<LinuxChannel>(line_);
    }
    const OpenSettings settings = parseOpenText(openText);
    std::optional<std::string> path;
    if (!settings.standardStreams && !settings.descriptorNamed) {
        path = namedDevice(settings.port);
        if (!path && settings.port <= highestSerialPort) path = "/dev/ttyS" + std::to_string(settings.port - 1);
    }

    if (settings.standardStreams) {
        line_ = openStandardStreams();
    } else if (path) {
        const std::string label = portName(settings) + " is " + *path;
        OwnedDescriptor fd(::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (!fd.valid()) throw openError(errno, label);
        const long device = line::terminalDevice(fd.get());
        if (isOwnTerminal(device, standardInputMayBeTerminal)) {
            fd.reset();
            line_ = openStandardStreams();
        } else {
            line_ = serialPortLine(*path, std::move(fd), settings, SpeedUse::apply, label, device);
            lineKind_ = terminalKind(device, *path);
        }
    } else {
        const int inherited = settings.port;
        const std::string label = portName(settings) + " is descriptor " + std::to_string(inherited);
        struct stat status {};
        if (!inherited_.contains(inherited) || ::fstat(inherited, &status) != 0)
            throw DoorError{errors::badFileName, label + ", which the door was not given open"};
        // The BBS's connection goes to no program that the door starts.
        ::fcntl(inherited, F_SETFD, ::fcntl(inherited, F_GETFD) | FD_CLOEXEC);
        if (S_ISSOCK(status.st_mode)) {
            line_ = socketLine(inherited, telnetOnSockets);
            lineKind_ = telnetOnSockets ? "telnet socket" : "plain socket (no telnet)";
        } else if (!::isatty(inherited)) {
            throw DoorError{errors::deviceUnavailable, label + ", neither a terminal nor a socket"};
        } else if (const long device = line::terminalDevice(inherited); isOwnTerminal(device, standardInputMayBeTerminal)) {
            line_ = openStandardStreams();
        } else {
            const std::string devicePath = pathOfDescriptor(inherited);
            line_ = serialPortLine(devicePath, ownDescriptorOnTerminal(inherited), settings, SpeedUse::keepDevices,
                                   label, device);
            lineKind_ = terminalKind(device, devicePath);
        }
    }
    return std::make_unique<LinuxChannel>(line_);
}

int LinuxSerialLine::lineDescriptor() const { return line_ ? line_->descriptor() : -1; }

std::uint8_t LinuxSerialLine::readPort(std::uint16_t address) {
    if (!line_) return 0;
    switch (address & 7) {
    case 6:
        return line_->readModemStatus();
    case 4:
        return line_->readModemControl();
    default:
        return 0;
    }
}

void LinuxSerialLine::writePort(std::uint16_t address, std::uint8_t value) {
    if (line_ && (address & 7) == 4) line_->writeModemControl(value);
}

}  // namespace tarquell
