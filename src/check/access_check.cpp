/*
 * Clears the screen, shows the banner, decides by level or by age whether the caller may pass, and
 * hands the session to one of two endings. Text goes out by setting outText and then calling an
 * emit function, so each piece must be emitted before the next replaces it. The verdict and the
 * exit status are stored before the closing screens are sent.
 */
#include "src/check/access_check.hpp"

#include <algorithm>
#include <optional>
#include <tuple>

#include "src/check/birth_date.hpp"
#include "src/door_error.hpp"
#include "src/door_session.hpp"
#include "src/line/endings.hpp"
#include "src/common/number_from_text.hpp"
#include "src/terminal/output.hpp"
#include "src/terminal/pager.hpp"
#include "src/terminal/status_bar.hpp"

namespace tarquell {

namespace {

const std::string boxIndent(21, ' ');
// Code page 437 double-line corners and edges. Each row of both boxes is 31 characters wide (2 +
// 27 + 2), so a changed text must keep 27 between its bars.
const std::string boxTop = " \xC9" + std::string(27, '\xCD') + "\xBB ";
const std::string boxBottom = " \xC8" + std::string(27, '\xCD') + "\xBC ";
const std::string bannerLines[] = {
    boxTop,
    " \xBA       Tarquell v2.0       \xBA ",
    " \xBA   Access gate for callers \xBA ",
    boxBottom,
};
const std::string denialLines[] = {
    boxTop,
    " \xBA  Sorry! This door is for  \xBA ",
    " \xBA       ADULTS ONLY!        \xBA ",
    boxBottom,
};
const std::string levelMessage = std::string(22, ' ') + "Checking your Security Level... ";
const std::string ageMessage = std::string(22, ' ') + "Checking your age... ";

void emptyLines(DoorSession& session, int count) {
    for (int i = 0; i < count; ++i) {
        session.outText.clear();
        emitLine(session);
    }
}

void showBox(DoorSession& session, const std::string (&lines)[4]) {
    for (const std::string& line : lines) {
        // The indent goes out in its own colour, so the red background covers only the box.
        session.outText = boxIndent;
        emitBrightWhite(session);
        session.outText = line;
        emitWhiteOnRed(session);
        emitLine(session);
    }
}

// By the age the drop file gives where it gives one, else by the birth date.
bool callerOfAge(const DoorSession& session) {
    if (session.callerAgeYears >= 0) return session.callerAgeYears >= session.config.minimumAge;
    return ageAllowed(dropLine(session, 32), session.config.minimumAge, session.platform.clock.now());
}

// The caller's level from drop-file line 15; none where no digit stands
// there ("N/A", an empty line), which the level check refuses.
std::optional<std::int32_t> callerLevelOf(const std::string& text) {
    // Without this test "N/A" would convert to 0 and pass wherever level 0 is allowed.
    if (!holdsNumberDigit(text)) return std::nullopt;
    try {
        return toInteger32(numberFromText(text));
    } catch (DoorError& failure) {
        failure.file = "drop-file line 15: level " + quotedValue(text) + " out of range";
        throw;
    }
}

bool selectsAgeCheck(const DoorSession& session) {
    return session.config.checkSpec.find("AGE") != std::string::npos;
}

}  // namespace

bool levelAllowed(std::int32_t level, const std::vector<std::int32_t>& allowedLevels) {
    return std::find(allowedLevels.begin(), allowedLevels.end(), level) != allowedLevels.end();
}

bool ageAllowed(std::string_view birthDate, int minimumAge, const LocalTime& today) {
    const std::optional<CalendarDate> born = readBirthDate(birthDate, today.year);
    if (!born) return false;
    const int yearDiff = today.year - born->year;
    // Tuples compare left to right, so month and day matter only when the year difference equals
    // minimumAge. Born 06/15/2000 with a minimum of 18: on 14 June 2018 (18, 6, 14) is below (18,
    // 6, 15) and is refused, a day later it passes. A 29 February birthday counts from 1 March in
    // a common year.
    return std::make_tuple(yearDiff, today.month, today.day) >= std::make_tuple(minimumAge, born->month, born->day);
}

void runAccessCheck(DoorSession& session) {
    ScreenModel& screen = session.platform.console.screen();
    screen.clearRegion();
    session.outText = session.ffText;
    emitLine(session);
    drawStatusBar(session);
    // Read whichever check is selected, so an out-of-range level throws under the age check too.
    const std::optional<std::int32_t> level = callerLevelOf(dropLine(session, 15));
    // A missing level is stored as 0, but `level` itself stays empty, so the level check refuses
    // even when 0 is in the list.
    session.callerLevel = level.value_or(0);
    emptyLines(session, 2);
    showBox(session, bannerLines);

    const bool ageCheck = selectsAgeCheck(session);
    emptyLines(session, 2);
    session.outText = ageCheck ? ageMessage : levelMessage;
    emitBrightWhite(session);
    emitLine(session);

    const bool allowed = ageCheck ? callerOfAge(session) : level && levelAllowed(*level, session.config.allowedLevels);
    session.accessDenied = allowed ? 0 : 1;
    if (allowed) {
        session.outcome = CheckOutcome::passed;
        session.platform.waiter.setStopStatus(exitStatusFor(session));
        emptyLines(session, 2);
        // Must not return, or control would run on into the refusal below.
        passedEnding(session);
    }
    session.outcome = CheckOutcome::refused;
    session.refusedStatus = refusedStatusFor(session.callerLevel);
    session.platform.waiter.setStopStatus(exitStatusFor(session));
    emptyLines(session, 2);
    showBox(session, denialLines);
    emptyLines(session, 2);
    pressEnterPrompt(session);
    emitBrightWhite(session);
    emitLine(session);
    deniedEnding(session);
}

}  // namespace tarquell
