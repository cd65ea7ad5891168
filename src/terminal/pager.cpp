/*
 * Holds output at a prompt until an answer comes in through readLine. A prompt is a table of text
 * pieces, each printed by its own colour routine through session.outText, so the answer is typed
 * on the prompt's line. Control runs in a circle here: emitLine calls morePrompt when lineCount
 * equals the page length, and morePrompt prints and reads through emitLine again, so
 * session.insidePager has to be set for as long as it runs.
 */
#include "src/terminal/pager.hpp"

#include <cctype>

#include "src/door_session.hpp"
#include "src/terminal/line_input.hpp"
#include "src/terminal/output.hpp"

namespace tarquell {

namespace {

using ColourRoutine = void (*)(DoorSession&);

struct PromptPiece {
    const char* text;
    ColourRoutine colour;
};

constexpr PromptPiece continuePrompt[] = {
    {"Press [", emitBrightWhite},
    {"ENTER", emitBrightGreen},
    {"] to continue...", emitBrightWhite},
};

constexpr PromptPiece morePromptPieces[] = {
    {"More: (", emitBrightWhite}, {"Enter", emitBrightGreen}, {") or (", emitBrightWhite},
    {"C", emitBrightGreen},       {")ontinue, or (", emitBrightWhite},
    {"N", emitBrightGreen},       {")onstop? ", emitBrightWhite},
};

template <std::size_t N>
void printPieces(DoorSession& session, const PromptPiece (&pieces)[N]) {
    for (const PromptPiece& piece : pieces) {
        session.outText = piece.text;
        piece.colour(session);
    }
}

// Keeps the pager from opening another pager from its own answer's line end
// (a page length of 1 would otherwise nest prompts without bound).
struct InsidePager {
    DoorSession& session;
    bool wasInside;
    // The earlier value is kept and put back, so an inner guard that ends does not clear the flag
    // for an outer one.
    explicit InsidePager(DoorSession& s) : session(s), wasInside(s.insidePager) { s.insidePager = true; }
    ~InsidePager() { session.insidePager = wasInside; }
};

}  // namespace

void pressEnterPrompt(DoorSession& session) {
    session.lineCount = 0;
    printPieces(session, continuePrompt);
    session.outText.clear();
    readLine(session);
}

void morePrompt(DoorSession& session) {
    InsidePager inside(session);
    if (!session.nonStop) {
        // emitLine still has the line it just printed in outText when it calls the pager; without
        // this clear that line would appear twice.
        session.outText.clear();
        emitLine(session);
        for (;;) {
            printPieces(session, morePromptPieces);
            session.outText.clear();
            readLine(session);
            // Only the last character counts, in either case: "xc" continues and "cn" runs
            // non-stop.
            if (!session.answer.empty())
                session.answer = std::string(1, static_cast<char>(std::toupper(
                                                    static_cast<unsigned char>(session.answer.back()))));
            if (session.answer.empty() || session.answer == "C") break;
            if (session.answer == "N") {
                session.nonStop = true;
                break;
            }
        }
    }
    // This also runs in non-stop mode, and it drops the line that the answer's own line end added
    // to the count.
    session.lineCount = 0;
}

}  // namespace tarquell
