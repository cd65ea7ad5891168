// Whole sessions on fakes with a fault at write k of the caller's line, for
// every k the session makes: the carrier drops, one write fails, or the line
// is gone from that write on. Every run must end through an ending, with the
// status the check's outcome gives (1 while it is undecided), close the line
// with DTR up, and neither hang nor write on for ever.

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "src/door_session.hpp"
#include "src/startup/start_door.hpp"
#include "tests/fakes/door_fixture.hpp"
#include "tests/fakes/fake_platform.hpp"

namespace tarquell::testing {
namespace {

enum class Fault { none, carrierDrops, writeFails, lineGone, lineGoneLogFull, lineGoneLogReadOnly };

const char* faultName(Fault fault) {
    switch (fault) {
        case Fault::none: return "no fault";
        case Fault::carrierDrops: return "carrier drops after write";
        case Fault::writeFails: return "write fails once at write";
        case Fault::lineGone: return "every write fails from write";
        case Fault::lineGoneLogFull: return "every write fails, log's disk full, from write";
        case Fault::lineGoneLogReadOnly: return "every write fails, log's folder read-only, from write";
    }
    return "";
}

// Thrown when a run writes far more than its fault-free run: a loop that
// never ends. Not a std::exception, so that the door cannot catch it.
struct WritesWithoutEnd {};

// The fake line, with the fault put in at write k. Records the check's
// outcome as each write is made.
class FaultyLine : public SerialDevice {
public:
    FaultyLine(FakeLine& line, Fault fault, int atWrite, int writeLimit)
        : line_(line), fault_(fault), atWrite_(atWrite), writeLimit_(writeLimit) {}

    const DoorSession* session = nullptr;
    std::vector<CheckOutcome> outcomeAtWrite{CheckOutcome::undecided};  // [k]: at write k; [0] unused
    int writes = 0;

    std::unique_ptr<SerialChannel> open(const std::string& openText) override {
        return std::make_unique<Channel>(*this, line_.open(openText));
    }

private:
    class Channel : public SerialChannel {
    public:
        Channel(FaultyLine& owner, std::unique_ptr<SerialChannel> inner) : owner_(owner), inner_(std::move(inner)) {}
        bool inputWaiting() override { return inner_->inputWaiting(); }
        int countWaiting() override { return inner_->countWaiting(); }
        std::uint8_t readCharacter() override { return inner_->readCharacter(); }
        std::size_t writeSome(std::string_view bytes) override { return owner_.write(*inner_, bytes); }
        void close() override { inner_->close(); }
        int descriptor() const override { return inner_->descriptor(); }
        int outputDescriptor() const override { return inner_->outputDescriptor(); }
        bool modemLinesNeedPolling() const override { return inner_->modemLinesNeedPolling(); }

    private:
        FaultyLine& owner_;
        std::unique_ptr<SerialChannel> inner_;
    };

    std::size_t write(SerialChannel& inner, std::string_view bytes) {
        const int k = ++writes;
        if (k > writeLimit_) throw WritesWithoutEnd{};
        outcomeAtWrite.push_back(session->outcome);
        const bool failing = (fault_ == Fault::writeFails && k == atWrite_) ||
                             (fault_ >= Fault::lineGone && k >= atWrite_);
        if (failing) throw DoorError{errors::deviceIoError};
        const std::size_t taken = inner.writeSome(bytes);
        if (fault_ == Fault::carrierDrops && k == atWrite_) line_.carrier = false;
        return taken;
    }

    FakeLine& line_;
    Fault fault_;
    int atWrite_;
    int writeLimit_;
};

// A key the sysop presses, `afterSeconds` from the start.
struct SysopKey {
    double afterSeconds;
    KeyEvent key;
};

// A caller on COM1 with graphics: its files, what it types, what the sysop presses.
struct Scenario {
    const char* name;
    int status;  // the fault-free run's exit status
    std::string checkSpec;
    std::string levels;
    std::map<int, std::string> dropLines;
    std::string callerTypes;  // one second after the start; "" types nothing
    std::string sent;         // what the fault-free run must send, to show the row does what it says
    std::vector<SysopKey> sysopKeys = {};
    bool waitsBeforeDeciding = false;  // a More prompt before the check
};

const KeyEvent f2{std::string("\0<", 2), 60, 0};
const KeyEvent f7{std::string("\0A", 2), 65, 0};
const KeyEvent altD{std::string("\0 ", 2), 32, shift::alt};
const KeyEvent escape{"\x1b", 1, 0};
const KeyEvent anyKey{"q", 16, 0};

// Sessions that take the sysop's keys (the chat, the user status display,
// the shell) are rows here too, with their keys in sysopKeys: each opens at
// the refused caller's prompt, before the caller's answer.
const std::vector<Scenario> scenarios = {
    {"pass", 0, "LEVELS", "10\r\n20\r\n30\r\n", {{15, "20"}}, "", "Checking your Security Level... "},
    {"refusal", 25, "LEVELS", "10\r\n20\r\n30\r\n", {{15, "25"}}, "ok\r", "] to continue...ok"},
    {"refusal left idle", 25, "LEVELS", "10\r\n", {{15, "25"}}, "", "No input in 5 minutes!"},
    {"pager", 0, "LEVELS", "10\r\n", {{15, "10"}, {21, "10"}}, "\r", "More: (", {}, true},
    {"pager then refusal", 25, "AGE 18", "", {{15, "25"}, {21, "10"}, {32, "01/01/85"}}, "\r\rno\r",
     "] to continue...no", {}, true},
    {"chat", 25, "LEVELS", "10\r\n", {{15, "25"}}, "hi", "Sysop CHAT Deactivated.", {{0.5, f7}, {2, escape}}},
    {"user status display", 25, "LEVELS", "10\r\n", {{15, "25"}}, "ok\r", "Sysop is finished.",
     {{0.5, f2}, {2, anyKey}}},
    {"shell", 25, "LEVELS", "10\r\n", {{15, "25"}}, "ok\r", "Sysop has returned from DOS", {{0.5, altD}}},
};

struct RunResult {
    int status = -1;
    int writes = 0;
    std::vector<CheckOutcome> outcomeAtWrite;
    CheckOutcome outcome = CheckOutcome::undecided;
    bool lineClosed = false;
    std::uint8_t modemControl = 0;
    bool terminalReturned = false;
    bool carrierEndingShown = false;
    std::string log;
    std::string sent;
    std::string screen;
    std::string failure;  // a hang or an endless loop
};

RunResult runWithFault(const Scenario& scenario, Fault fault, int atWrite, int writeLimit) {
    FakePlatform fake;
    FaultyLine line(fake.line, fault, atWrite, writeLimit);
    writeRemoteCallerFiles(fake.files, scenario.checkSpec, scenario.levels, scenario.dropLines);
    if (fault == Fault::lineGoneLogFull) fake.files.failures["morvasek.err"] = errors::diskFull;
    if (fault == Fault::lineGoneLogReadOnly) fake.files.failures["morvasek.err"] = errors::permissionDenied;
    if (!scenario.callerTypes.empty()) fake.line.callerTypes(scenario.callerTypes, 1);
    for (const SysopKey& press : scenario.sysopKeys) fake.console.press(press.key, press.afterSeconds);

    DoorSession session(Platform{fake.console, fake.clock, fake.files, fake.waiter, line, fake.line, fake.shell});
    session.shellKeyAllowed = true;
    line.session = &session;
    RunResult result;
    try {
        result.status = runDoor(session, "door.cfg");
    } catch (const WouldWaitForever&) {
        result.failure = "waits for ever";
    } catch (const WritesWithoutEnd&) {
        result.failure = "writes without end";
    }
    result.writes = line.writes;
    result.outcomeAtWrite = line.outcomeAtWrite;
    result.outcome = session.outcome;
    result.lineClosed = fake.line.closed;
    result.modemControl = fake.line.modemControl;
    result.terminalReturned = fake.console.releases == fake.console.reclaims;
    const std::string shown = fake.console.screen().trimmedRowText(5);
    result.carrierEndingShown = shown.find("Carrier Dropped - Returning to Tarquell BBS") != std::string::npos;
    result.log = fake.files.files["morvasek.err"];
    result.sent = fake.line.sent();
    result.screen = fake.console.screen().text();
    return result;
}

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class FaultAtEveryWrite : public ::testing::TestWithParam<Scenario> {};

TEST_P(FaultAtEveryWrite, EveryRunEndsWithTheStatusOfTheCheck) {
    const Scenario& scenario = GetParam();
    const RunResult clean = runWithFault(scenario, Fault::none, 0, 1 << 20);
    ASSERT_EQ(clean.failure, "");
    ASSERT_EQ(clean.status, scenario.status);
    ASSERT_GT(clean.writes, 0);
    ASSERT_NE(clean.sent.find(scenario.sent), std::string::npos) << clean.sent;
    const int limit = 4 * clean.writes + 100;
    bool undecidedSeen = false;
    bool decidedSeen = false;

    for (Fault fault : {Fault::carrierDrops, Fault::writeFails, Fault::lineGone, Fault::lineGoneLogFull,
                        Fault::lineGoneLogReadOnly}) {
        for (int k = 1; k <= clean.writes; ++k) {
            SCOPED_TRACE(std::string(faultName(fault)) + " " + std::to_string(k) + " of " +
                         std::to_string(clean.writes));
            const RunResult run = runWithFault(scenario, fault, k, limit);
            ASSERT_EQ(run.failure, "");
            // Up to write k the run is the fault-free one, so the check had
            // decided by then exactly as it had there.
            ASSERT_EQ(run.outcomeAtWrite.size(), static_cast<std::size_t>(run.writes) + 1);
            const bool decidedAtFault = clean.outcomeAtWrite[k] != CheckOutcome::undecided;
            (decidedAtFault ? decidedSeen : undecidedSeen) = true;
            EXPECT_EQ(run.status, run.outcome == CheckOutcome::undecided ? 1 : scenario.status);
            EXPECT_TRUE(run.lineClosed);
            EXPECT_TRUE(run.modemControl & modemControl::dataTerminalReady);
            EXPECT_TRUE(run.terminalReturned);

            if (fault == Fault::carrierDrops) {
                if (decidedAtFault) {
                    EXPECT_EQ(run.status, scenario.status);
                }
                // The door goes on only to its next carrier check, or to its end.
                EXPECT_TRUE(run.carrierEndingShown || run.status == clean.status);
                EXPECT_EQ(run.log, "");
            } else {
                // A failed write is an error: the trap decides nothing more.
                EXPECT_EQ(run.status, decidedAtFault ? scenario.status : 1);
                EXPECT_EQ(run.outcome, clean.outcomeAtWrite[k]);
                if (fault == Fault::lineGoneLogFull || fault == Fault::lineGoneLogReadOnly) {
                    EXPECT_EQ(run.log, "");
                    const std::string shown = "The error log morvasek.err could not be written: error " +
                                              std::string(fault == Fault::lineGoneLogFull ? "61" : "70");
                    EXPECT_NE(run.screen.find(shown), std::string::npos) << run.screen;
                } else {
                    EXPECT_EQ(run.log.rfind("Tarquell ERROR 57 at line 0 on ", 0), 0u) << run.log;
                    EXPECT_EQ(run.log.find("\r\n"), run.log.size() - 2) << "one line only: " << run.log;
                }
            }
        }
    }
    // The faults fell after the check decided and, in the runs that wait
    // for the caller before it decides (the pager's), before it too: output
    // goes in bursts at the waits, so a run that decides before its first
    // wait makes no write while undecided.
    EXPECT_TRUE(decidedSeen);
    if (scenario.waitsBeforeDeciding) {
        EXPECT_TRUE(undecidedSeen);
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, FaultAtEveryWrite, ::testing::ValuesIn(scenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

}  // namespace
}  // namespace tarquell::testing
