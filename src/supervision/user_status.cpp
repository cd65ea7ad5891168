#include "src/supervision/user_status.hpp"

#include <string>

#include "src/door_session.hpp"
#include "src/line/line_checks.hpp"
#include "src/supervision/hot_keys.hpp"
#include "src/terminal/caller_charset.hpp"
#include "src/terminal/output.hpp"

namespace tarquell {

namespace {

constexpr int labelColour = 11;
constexpr int valueColour = 14;
constexpr int alertColour = 12;

struct RecordRow {
    const char* label;
    int dropLine;
};

// The rows of the display, each label followed directly by its drop-file line.
constexpr RecordRow recordRows[] = {
    {"   Security Level      : ", 15}, {"   Location            : ", 11},
    {"   Time Door Entered   : ", 44}, {"   Users Password      : ", 14},
    {"   Date of Birth       : ", 32}, {"   Phone Number        : ", 12},
    {"   Total Uploads       : ", 28}, {"   Total Downloads     : ", 29},
    {"   Total Times On      : ", 16}, {"   Last called on      : ", 17},
};
constexpr int passwordLine = 14;
// The last row: the character set the caller is sent.
constexpr const char* charsetLabel = "   Character Set       : ";

// The value a row shows: the password only as one asterisk per character.
std::string rowValue(const DoorSession& session, int line) {
    const std::string& value = dropLine(session, line);
    return line == passwordLine ? std::string(value.size(), '*') : value;
}

void writeInColour(ScreenModel& screen, int foreground, const std::string& text) {
    screen.setColour(foreground, 0);
    screen.write(text);
}

// Tells the caller to wait; each write after its own clear-to-send wait.
void tellCallerToWait(DoorSession& session) {
    if (!callerLineOpen(session)) return;
    sendWhenClear(session, session.lfText);
    sendWhenClear(session, session.lfText);
    sendWhenClear(session, "Please wait while " + session.config.sysopName + " views your user record." +
                               session.crText);
    sendWhenClear(session, session.lfText);
}

void showRecord(DoorSession& session) {
    ScreenModel& screen = session.platform.console.screen();
    screen.clearRegion();
    screen.moveCursor(1, 1);
    screen.showCursor(true);
    screen.lineEnd();
    writeInColour(screen, labelColour, "Displaying user status for ");
    writeInColour(screen, alertColour, session.userName);
    screen.lineEnd();
    screen.lineEnd();
    for (const RecordRow& row : recordRows) {
        // A time key served here leaves yellow set: each row sets its own colours.
        pollAndServeHotKeys(session);
        writeInColour(screen, labelColour, row.label);
        writeInColour(screen, valueColour, rowValue(session, row.dropLine));
        screen.lineEnd();
    }
    writeInColour(screen, labelColour, charsetLabel);
    writeInColour(screen, valueColour, charsetText(session));
    screen.lineEnd();
    screen.setColour(labelColour, 0);
    screen.lineEnd();
    writeInColour(screen, alertColour, "[Press any Key]");
}

// Waits for one key of the sysop's and drops it. Only the keyboard is read
// and waited on: the caller's keys stay on the line, and a wait that woke
// for them would find them again at once in every pass.
void waitForSysopKey(DoorSession& session) {
    Console& console = session.platform.console;
    for (;;) {
        pollAndServeHotKeys(session);
        if (!console.readKey().empty()) return;
        // A hang-up signal still ends the door during the display.
        if (session.platform.waiter.stopRequested()) checkCarrier(session);
        // With the sysop's terminal and every viewer gone no key will come:
        // the caller goes on.
        if (!console.sysopPresent()) return;
        if (hotKeyPending(session)) continue;
        sendBurst(session);
        console.present();
        session.platform.waiter.wait(-1, -1);
    }
}

}  // namespace

void showUserStatus(DoorSession& session) {
    tellCallerToWait(session);
    pollAndServeHotKeys(session);
    showRecord(session);
    waitForSysopKey(session);

    ScreenModel& screen = session.platform.console.screen();
    screen.clearRegion();
    pollAndServeHotKeys(session);
    sendWhenClear(session, "\a" "Sysop is finished.  The " + session.programName + " will now resume." +
                               session.crText + session.lfText);
    pollAndServeHotKeys(session);
    screen.write(session.programName + " has sucessfully resumed.");
    screen.lineEnd();
    screen.setColour(14, 0);
}

}  // namespace tarquell
