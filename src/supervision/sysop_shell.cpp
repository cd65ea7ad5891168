#include "src/supervision/sysop_shell.hpp"

#include "src/door_session.hpp"
#include "src/line/line_checks.hpp"
#include "src/supervision/hot_keys.hpp"
#include "src/terminal/output.hpp"
#include "src/terminal/status_bar.hpp"

namespace tarquell {

namespace {

constexpr int headerForeground = 14;
constexpr int headerKeyForeground = 15;
constexpr int headerBackground = 1;

// The shell's header on row 1, centred for the program name.
void showShellHeader(DoorSession& session) {
    ScreenModel& screen = session.platform.console.screen();
    screen.clearRegion();
    screen.moveCursor(1, (54 - static_cast<int>(session.programName.size())) / 2);
    screen.setColour(headerForeground, headerBackground);
    screen.write(" Type");
    screen.setColour(headerKeyForeground, headerBackground);
    screen.write(" EXIT ");
    screen.setColour(headerForeground, headerBackground);
    screen.write("to return to " + session.programName + " ");
    screen.lineEnd();
}

}  // namespace

// A shell that cannot be started fails with its error (53) after the
// terminal has come back; the door then ends through the error trap.
void sysopShell(DoorSession& session) {
    session.outText.clear();
    emitLine(session);
    session.outText.clear();
    emitLine(session);
    session.outText = "Sysop has dropped to DOS.  Please wait...";
    emitYellow(session);
    emitLine(session);
    pollAndServeHotKeys(session);

    // The sysop's screen only, until the return.
    showShellHeader(session);
    sendBurst(session);  // the caller is told before the shell takes its time
    session.platform.console.present();
    session.platform.shell.run();

    ScreenModel& screen = session.platform.console.screen();
    screen.setColour(14, 0);
    screen.clearRegion();
    drawStatusBar(session);
    checkCarrier(session);
    pollAndServeHotKeys(session);

    session.outText.clear();
    emitLine(session);
    session.outText = "Sysop has returned from DOS, You may now resume...";
    emitYellow(session);
    emitLine(session);
    session.outText.assign(1, ' ');  // assign, not = " ": a false -Wrestrict of g++ 12
    emitLine(session);
    session.lineCount = 0;
}

}  // namespace tarquell
