#include "src/line/serial_setup.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

#include "src/door_error.hpp"
#include "src/door_session.hpp"
#include "src/line/line_checks.hpp"
#include "src/common/number_from_text.hpp"
#include "src/common/text_reader.hpp"
#include "src/common/upper_case.hpp"
#include "src/terminal/output.hpp"

namespace tarquell {

namespace {

struct PortRegisters {
    const char* portName;
    std::uint16_t modemControl;   // 0: read from the port's definition file
    std::uint16_t modemStatus;
    const char* definitionFile;
};

constexpr PortRegisters knownPorts[] = {
    {"COM1:", 1020, 1022, nullptr},
    {"COM2:", 764, 766, nullptr},
    {"COM3:", 0, 0, "COM3.DEF"},
    {"COM4:", 0, 0, "COM4.DEF"},
    // The caller on standard input and output: no UART, but the same
    // register offsets reach the channel's line states.
    {"COM0:STDIO", 4, 6, nullptr},
};

// A port without a UART of its own (COM5: and up, FDn:): the line states at
// the same register offsets.
constexpr PortRegisters lineWithoutUart = {nullptr, 4, 6, nullptr};

// The n of prefix + n + ":" that fills text, with n from lowest up and
// written without leading zeros; none for any other text.
std::optional<unsigned long> numberedName(std::string_view text, std::string_view prefix, unsigned long lowest) {
    if (text.size() < prefix.size() + 2 || text.substr(0, prefix.size()) != prefix || text.back() != ':')
        return std::nullopt;
    const std::string_view digits = text.substr(prefix.size(), text.size() - prefix.size() - 1);
    if (digits.size() > 9 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
    unsigned long n = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned long>(digit - '0');
    }
    if (n < lowest) return std::nullopt;
    return n;
}

// Line 1 in the form the rest of the set-up compares: upper case, and a
// port name "COMn" given its colon, as BBS packages on Linux write it.
std::string portNameOf(const std::string& line) {
    std::string port = upperCase(line);
    if (numberedName(port + ':', "COM", 0)) port += ':';
    return port;
}

// The registers of a port name; none for a text that names no port.
const PortRegisters* registersOf(const std::string& port) {
    for (const PortRegisters& candidate : knownPorts)
        if (port == candidate.portName) return &candidate;
    if (numberedName(port, "COM", 5) || numberedName(port, "FD", 0)) return &lineWithoutUart;
    return nullptr;
}

// COM3.DEF / COM4.DEF: line 1 the modem control register, line 2 the modem
// status register, each decimal or &H hexadecimal. Only a UART's pair is
// taken (base + 4 and base + 6, the base a multiple of 8): the line maps the
// registers by their offsets, and any other pair would leave the door
// waiting on a register that never answers.
void readPortDefinition(DoorSession& session, const std::string& fileName) {
    const std::string content = session.platform.files.readFile(fileName, dropFileReadLimit);
    endIfStopRequested(session);
    TextReader reader(content);
    std::string lines[2];
    for (int n = 0; n < 2; ++n) {
        if (reader.atEnd())
            throw DoorError{errors::inputPastEnd, fileName + " line " + std::to_string(n + 1) + " missing"};
        lines[n] = reader.readLine();
    }
    std::int32_t modemControl = -1;  // a number beyond any is no register either
    std::int32_t modemStatus = -1;
    try {
        modemControl = toInteger32(numberFromText(lines[0]));
        modemStatus = toInteger32(numberFromText(lines[1]));
    } catch (const DoorError&) {
    }
    const bool uartPair = modemControl >= 0 && modemControl <= 65535 - 2 && modemControl % 8 == 4 &&
                          modemStatus == modemControl + 2;
    if (!uartPair) {
        throw DoorError{errors::badFileName, fileName + ": " + quotedValue(lines[0]) + " and " +
                                                 quotedValue(lines[1]) +
                                                 " are no UART's modem control and status registers"};
    }
    session.mcrPort = static_cast<std::uint16_t>(modemControl);
    session.msrPort = static_cast<std::uint16_t>(modemStatus);
}

void chooseColours(DoorSession& session) {
    const std::string& graphics = dropLine(session, 20);
    if (graphics == "GR") buildAnsiColors(session);
    if (graphics == "NG") clearAnsiColors(session);
}

// The caller on a TCP connection of the door's own: no UART, the line
// states at the usual register offsets, the speed only shown.
void connectToCaller(DoorSession& session) {
    session.portName = std::string(connectOpenPrefix) + session.connectAddress;
    session.mcrPort = lineWithoutUart.modemControl;
    session.msrPort = lineWithoutUart.modemStatus;
    chooseColours(session);
    session.connectShown = dropLine(session, 2).empty() ? std::string("TCP") : dropLine(session, 2);
    session.remoteChannel = session.platform.serial.open(session.portName);
    endIfStopRequested(session);  // a stop signal ended the wait for the connection
}

}  // namespace

bool namesPort(const std::string& line) {
    const std::string port = portNameOf(line);
    return port == "COM0:" || registersOf(port) != nullptr;
}

void setUpSerialLine(DoorSession& session) {
    if (!session.connectAddress.empty()) {
        connectToCaller(session);
        return;
    }
    const std::string port = portNameOf(dropLine(session, 1));
    if (port == "COM0:") {
        session.localMode = true;
        session.connectShown = "Local";
        return;
    }
    const PortRegisters* known = registersOf(port);
    // Anything else would open a file or a device of that name: refuse it.
    if (known == nullptr) {
        throw DoorError{errors::badFileName, "drop-file line 1: " + quotedValue(dropLine(session, 1)) + " is no port"};
    }

    session.portName = port;
    if (known->definitionFile != nullptr) {
        readPortDefinition(session, known->definitionFile);
    } else {
        session.mcrPort = known->modemControl;
        session.msrPort = known->modemStatus;
    }

    session.config.lockedSpeed = upperCase(session.config.lockedSpeed);
    if (session.config.lockedSpeed == "NO") session.config.lockedSpeed = dropLine(session, 2);

    chooseColours(session);

    const std::string& dataBits = dropLine(session, 3);
    if (dataBits == "7") session.lineSettings = ",E,7,1,CS,DS,CD";
    if (dataBits == "8") session.lineSettings = ",N,8,1,CS,DS,CD";

    session.connectShown = dropLine(session, 2);
    const std::string openText = session.portName + session.config.lockedSpeed + session.lineSettings;
    try {
        session.remoteChannel = session.platform.serial.open(openText);
    } catch (DoorError& failure) {
        if (failure.file.empty()) failure.file = "opening the caller's line as " + quotedValue(openText);
        throw;
    }
}

}  // namespace tarquell
