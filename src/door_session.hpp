#pragma once
// The one record of a door run. Every operation of the door is a free
// function over it; a test builds one on fakes, runs it and inspects it.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/common/escape_sequence_filter.hpp"
#include "src/platform/console/utf8_keys.hpp"
#include "src/platform/platform.hpp"

namespace tarquell {

struct DoorSession;
using Handler = void (*)(DoorSession&);

// The values of the configuration file.
struct DoorConfig {
    std::string bbsName;
    std::string sysopName;
    std::string dropFilePath;
    std::string lockedSpeed;    // "NO" or an opening speed; later the speed part of the open text
    std::string checkSpec;      // line 6, upper-cased
    std::int16_t minimumAge = 0;
    std::vector<std::int32_t> allowedLevels;  // every item after line 6, in order
};

struct HotKey {
    int number = 0;                // 1..10 function keys F1..F10; 15..25 defined keys
    std::uint8_t shiftState = 0;   // defined keys only
    std::uint8_t scanCode = 0;
    bool enabled = false;
    bool pending = false;
    bool held = false;
    Handler handler = nullptr;
};

// TARQUELL_CHARSET: what the caller is sent, code page 437 as it stands,
// UTF-8, or the one that a probe of the caller's terminal finds.
enum class CharsetSetting { cp437, utf8, automatic };

// What the access check decided; the exit status of every ending follows it.
enum class CheckOutcome { undecided, passed, refused };

struct DoorSession {
    explicit DoorSession(const Platform& platform);

    Platform platform;

    // Start-up.
    std::string programName = "Tarquell";
    std::string programVersion = "2.0";
    std::string commandLine;
    bool localMode = false;
    std::string userName;
    std::string connectShown;
    std::string crText, lfText, ffText, bsLocal, bsRemote;
    DoorConfig config;
    std::array<std::string, 81> dropLines;  // slots 1..80; slot 0 unused
    int nodeNumber = 0;            // the BBS's node as the drop file gives it; 0 for LOCAL or none
    int callerAgeYears = -1;       // the age a drop file gives instead of a birth date; -1 none
    std::optional<long> clockOriginDay;  // the day whose midnight the clock counts from; none until first read
    float startTime = 0;
    float sessionEnd = 0;
    bool sessionEndSet = false;    // the time checks wait for start-up to set sessionEnd
    // Runs once start-up has read the drop file and opened the caller's line
    // (the program serves its console socket from its first wait after that).
    std::function<void()> onLineReady;

    // The caller's line.
    std::string connectAddress;  // --connect: the caller is a TCP connection to it, whatever line 1 names
    // SBBSNODE and SBBSNNUM in the environment: a Synchronet node, which has
    // no local logon, so its DOOR32.SYS comm type 0 means standard I/O.
    bool synchronetNode = false;
    std::string portName;
    std::uint16_t mcrPort = 0;
    std::uint16_t msrPort = 0;
    std::string lineSettings;
    std::unique_ptr<SerialChannel> remoteChannel;
    bool errorTrapped = false;
    bool returningToBbs = false;  // the sysop's return key has begun: writes no longer wait for clear-to-send
    bool lineBroken = false;  // a write failed while the error trap reported
    // An ending started by a check (carrier, idle limit, time limit) has
    // begun: like the error trap and the return key, its writes never wait.
    bool endingUnderway = false;

    // Output.
    std::string outText;
    std::string ansiPrefix;
    bool noLineEnd = false;
    int lineCount = 0;
    std::array<std::string, 15> ansiColors;
    std::string callerBurst;  // composed for the caller, not yet sent
    // A step boundary passed without looking at the sysop's keyboard: the
    // look is made before the burst goes out.
    bool hotKeyLookOwed = false;
    float outputHeldSince = -1;  // since when a write waits without a byte going; negative: none waits

    // The caller's character set.
    CharsetSetting charsetSetting = CharsetSetting::cp437;
    bool charsetSettled = false;  // start-up has decided it (and probed, for automatic)
    bool callerUtf8 = false;      // the caller is sent UTF-8 and types it; else code page 437 bytes
    std::vector<std::string> callerVerbatimTexts;  // the configuration's UTF-8 texts, sent as they stand
    std::string callerPendingInput;  // read from the line by the probe, ahead of what is still on it
    Utf8KeyDecoder callerUtf8Keys;

    // Line input.
    EscapeSequenceFilter callerSequences;  // the caller's keys, also in the chat
    std::string answer;
    std::string typeAhead;
    std::string idleMinutesText;
    float idleDeadline = 0;

    // Pager.
    bool nonStop = false;
    bool insidePager = false;  // no page test opens a pager inside the pager

    // Status bar.
    std::string timeLeftText;

    // Time limit.
    float lastMinutesShown = 0;

    // Chat.
    std::string chatWord;
    std::string chatColour;  // the colour sequence of the chat's last writer, for the caller
    float chatTimeLeft = 0;
    std::string chatSavedText;

    // Hot keys.
    std::vector<HotKey> hotKeys;  // in key-number order
    bool shellKeyAllowed = false;  // Alt-D: only where the console is surely the sysop's

    // Error trap.
    int errorCode = 0;

    // Access check.
    std::int32_t callerLevel = 0;  // levels run to 65535 and beyond
    std::int16_t accessDenied = 0;
    CheckOutcome outcome = CheckOutcome::undecided;
    int refusedStatus = 1;
};

// Drop-file line n (1..80) as read; an empty text for a line the file lacks.
inline const std::string& dropLine(const DoorSession& session, int n) { return session.dropLines.at(n); }

}  // namespace tarquell
