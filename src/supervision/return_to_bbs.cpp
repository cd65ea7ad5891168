#include "src/supervision/return_to_bbs.hpp"

#include "src/door_session.hpp"
#include "src/line/endings.hpp"
#include "src/terminal/output.hpp"

namespace tarquell {

void returnToBbs(DoorSession& session) {
    session.platform.console.reportToSysop("the sysop has sent the caller back to the BBS");
    // The sysop wants the caller out now, often because the modem holds
    // clear-to-send low: from here on no write waits for it.
    session.returningToBbs = true;
    // Whatever is still pending in outText goes out with the first line end.
    emitLine(session);
    emitLine(session);
    session.outText = "Sysop has requested that you return to ";
    emitWhiteOnRed(session);
    session.outText = session.config.bbsName;
    emitYellow(session);
    emitLine(session);
    emitLine(session);
    endWithClosingLine(session, CloseOrder::closeFirst);
}

}  // namespace tarquell
