#include "src/startup/start_door.hpp"

#include <exception>
#include <new>
#include <optional>

#include "src/check/access_check.hpp"
#include "src/door_error.hpp"
#include "src/door_session.hpp"
#include "src/line/endings.hpp"
#include "src/line/line_checks.hpp"
#include "src/line/serial_setup.hpp"
#include "src/startup/config_file.hpp"
#include "src/common/door_clock.hpp"
#include "src/startup/read_drop_file.hpp"
#include "src/common/number_from_text.hpp"
#include "src/common/upper_case.hpp"
#include "src/supervision/error_trap.hpp"
#include "src/supervision/hot_keys.hpp"
#include "src/terminal/charset_probe.hpp"
#include "src/terminal/number_text.hpp"

namespace tarquell {

namespace {

std::string_view withoutLeadingBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

void readConfiguration(DoorSession& session, const std::string& path) {
    std::string content;
    try {
        content = session.platform.files.readFile(path, configurationReadLimit);
    } catch (DoorError& failure) {
        // The report of an empty command line says what was missing.
        if (path.empty()) failure.file = "no configuration file given (tarquell --help)";
        throw;
    }
    endIfStopRequested(session);  // the reading may have been cut short
    session.config = parseConfigFile(content);
}

// Clamped to a bound far beyond any call, so that the time limit stays a
// finite number whatever the drop file holds (99999999999, 1e300).
double minutesLeftOf(const std::string& text) {
    constexpr double bound = 1e9;
    try {
        const double minutes = numberFromText(text);
        return minutes > bound ? bound : minutes < -bound ? -bound : minutes;
    } catch (DoorError& failure) {
        failure.file = "drop-file line 19: minutes left " + quotedValue(text) + " out of range";
        throw;
    }
}

[[noreturn]] void startDoor(DoorSession& session, std::string_view arguments) {
    ScreenModel& screen = session.platform.console.screen();
    screen.clearRegion();

    // The path is used as given; the upper-cased form only selects LOCAL.
    const std::string path(withoutLeadingBlanks(arguments));
    session.commandLine = upperCase(path);
    if (session.commandLine.empty()) {
        screen.lineEnd();
        screen.write("Invalid comand line parameters.");
        screen.lineEnd();
        // This does not skip the configuration: an empty text is not LOCAL, so readConfiguration
        // still runs, with the empty path.
        session.localMode = true;
    }
    screen.setColour(13, 0);

    if (session.commandLine == "LOCAL") {
        session.localMode = true;
        session.userName = "SysOp";
        session.connectShown = "Local";
        session.dropLines[19] = "999";
        session.config.bbsName = "DOS";
    } else {
        readConfiguration(session, path);
        readDropFile(session, session.config.dropFilePath);
        session.userName = dropLine(session, 10);
        session.dropLines[44] = timeOfDayText(session);
        setUpSerialLine(session);
    }
    chooseCallerCharset(session);
    if (session.onLineReady) session.onLineReady();

    session.crText = "\r";
    session.lfText = "\n";
    session.ffText = "\f";
    setUpHotKeys(session);
    session.bsLocal = "\x1d \x1d";
    session.bsRemote = "\b \b";
    session.startTime = secondsSinceMidnight(session);
    const double minutesLeft = minutesLeftOf(dropLine(session, 19));
    session.sessionEnd = static_cast<float>(session.startTime + (minutesLeft * 60 + (-60)));
    session.sessionEndSet = true;
    probeCallerCharset(session);
    runAccessCheck(session);
}

// A failure while the error trap itself runs: report it locally, end.
int trapFailed(DoorSession& session, int code) {
    const std::string report = "Error" + numberText(code) + " while reporting an error; returning to BBS.";
    ScreenModel& screen = session.platform.console.screen();
    screen.setColour(7, 0);
    screen.write(report);
    screen.lineEnd();
    session.platform.console.present();
    session.platform.console.reportToSysop("error " + std::to_string(code) + " while reporting an error");
    return exitStatusFor(session);
}

// How a step of the door ended: with an exit status, or with a failure.
struct StepResult {
    // Empty means the step failed and failure holds the reason; otherwise failure keeps its code
    // 0.
    std::optional<int> status;
    DoorError failure{0};
};

// Runs a step that never returns normally: it ends the door or fails.
template <typename Step>
StepResult runStep(DoorSession& session, Step step) {
    try {
        step();
    } catch (const DoorEnded& ended) {
        session.platform.console.present();
        return {ended.status};
    } catch (const DoorError& failure) {
        return {std::nullopt, failure};
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception, so its handler must precede the general one to
        // keep its own error code.
        return {std::nullopt, DoorError{errors::outOfMemory}};
    } catch (const std::exception&) {
        return {std::nullopt, DoorError{errors::illegalFunctionCall}};
    }
    return {std::nullopt, DoorError{errors::illegalFunctionCall}};
}

}  // namespace

namespace {

int runDoorSteps(DoorSession& session, std::string_view commandLine) {
    const StepResult started = runStep(session, [&] { startDoor(session, commandLine); });
    if (started.status) return *started.status;
    const StepResult trapped =
        runStep(session, [&] { errorTrap(session, started.failure.code, started.failure.file); });
    if (trapped.status) return *trapped.status;
    // Reports the trap's own failure, not the one that started the trap.
    return trapFailed(session, trapped.failure.code);
}

}  // namespace

int runDoor(DoorSession& session, std::string_view commandLine) {
    const int status = runDoorSteps(session, commandLine);
    session.platform.console.keyHook = nullptr;  // it refers to this session
    return status;
}

}  // namespace tarquell
