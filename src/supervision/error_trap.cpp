#include "src/supervision/error_trap.hpp"

#include "src/common/door_clock.hpp"
#include "src/door_error.hpp"
#include "src/door_session.hpp"
#include "src/line/endings.hpp"
#include "src/terminal/number_text.hpp"
#include "src/terminal/output.hpp"

namespace tarquell {

namespace {

const char* namedFailure(int code) {
    switch (code) {
        case errors::deviceIoError: return "Comm Port I/O Error";
        case errors::badFileName: return "Bad file name specified";
        case errors::fileNotFound: return "File not found";
        case errors::permissionDenied: return "Permission denied";
        default: return nullptr;
    }
}

// For a sysop who does not watch the screen: "error 53 (File not found): door.cfg".
std::string errorReport(int code, std::string_view detail) {
    std::string report = "error " + std::to_string(code);
    if (const std::string_view meaning = errorMeaning(code); !meaning.empty()) {
        report += " (" + std::string(meaning) + ")";
    }
    if (!detail.empty()) report += ": " + std::string(detail);
    return report;
}

// "53 File not found: DOOR.SY", for the sysop's screen.
std::string detailLine(int code, std::string_view detail) {
    std::string line = std::to_string(code);
    if (const std::string_view meaning = errorMeaning(code); !meaning.empty()) line += " " + std::string(meaning);
    if (!detail.empty()) line += ": " + std::string(detail);
    return line;
}

// Below the error line, on the local screen only: neither sent to the caller
// nor counted by the pager. A terminal of 24 rows never shows row 1, where
// the failure's name stands.
void showDetailLocally(DoorSession& session, int code, std::string_view detail) {
    ScreenModel& screen = session.platform.console.screen();
    if (screen.cursorColumn() != 1) screen.lineEnd();
    screen.write(detailLine(code, detail));
    screen.lineEnd();
}

void printLine(DoorSession& session, const std::string& text) {
    session.outText = text;
    emitLine(session);
}

// The log cannot be written: say so on the sysop's screen and go on, so the
// door still ends cleanly. Shown before the trap's own lines, which may end
// the door (a More prompt left idle).
void reportLogFailure(DoorSession& session, int code) {
    ScreenModel& screen = session.platform.console.screen();
    if (screen.cursorColumn() != 1) screen.lineEnd();  // a line of its own, also amid a half-written one
    screen.write(std::string("The error log ") + errorLogName + " could not be written: error" +
                 numberText(code));
    screen.lineEnd();
    session.platform.console.reportToSysop(errorReport(code, errorLogName));
}

}  // namespace

std::string errorLogLine(const std::string& programName, int code, const std::string& date,
                         const std::string& time) {
    return programName + " ERROR" + numberText(code) + " at line" + numberText(0) + " on " + date + " at " +
           time + "\r\n";
}

std::string errorLogLineWithoutTime(const std::string& programName, int code) {
    return programName + " ERROR" + numberText(code) + " at line" + numberText(0) + "\r\n";
}

void errorTrap(DoorSession& session, int code, std::string_view detail) {
    session.errorTrapped = true;
    session.errorCode = code;
    session.platform.console.reportToSysop(errorReport(code, detail));

    // The log line goes first: a screen line may end the door (a More prompt
    // left idle, the time limit), and the log is owed whatever they do.
    std::string logLine;
    try {
        logLine = errorLogLine(session.programName, code, dateText(session), timeOfDayText(session));
    } catch (const DoorError&) {
        logLine = errorLogLineWithoutTime(session.programName, code);  // the clock cannot be read
    }
    try {
        session.platform.files.appendToFile(errorLogName, logLine);
    } catch (const DoorError& failure) {
        reportLogFailure(session, failure.code);
    }

    if (const char* name = namedFailure(code)) printLine(session, name);
    printLine(session, "Please notify SYSOP: Pgm failure in " + session.programName);
    printLine(session, "Error " + numberText(code) + " in line " + numberText(0));
    showDetailLocally(session, code, detail);

    endWithClosingLine(session, CloseOrder::snapshotFirst);
}

}  // namespace tarquell
