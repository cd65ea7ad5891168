// How fast the door prints through emitLine to a caller on a pseudo-terminal,
// and what each line costs the door itself in processor time.

#include <pty.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "src/door_session.hpp"
#include "src/platform/linux_clock.hpp"
#include "src/platform/linux_file_system.hpp"
#include "src/platform/caller_line/linux_serial.hpp"
#include "src/platform/linux_shell.hpp"
#include "src/platform/linux_waiter.hpp"
#include "src/platform/console/terminal_console.hpp"
#include "src/terminal/output.hpp"

namespace {

// CLOCK_THREAD_CPUTIME_ID counts the calling thread alone, so the work of the reader thread in
// main is not charged to the door.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Write-family system calls of this process so far (the reader thread only reads).
long writeCalls() {
    std::FILE* io = std::fopen("/proc/self/io", "r");
    if (io == nullptr) return 0;
    char name[32];
    long value = 0, calls = 0;
    while (std::fscanf(io, "%31s %ld", name, &value) == 2)
        if (std::string(name) == "syscw:") calls = value;
    std::fclose(io);
    return calls;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tarquell;
    const int lines = argc > 1 ? std::atoi(argv[1]) : 20000;
    // With TARQUELL_COM1 set, the line is that terminal and whoever started
    // this program reads it (bench/compare, as for the floor); otherwise a
    // pseudo-terminal of its own with a reader thread.
    const bool ownTerminal = std::getenv("TARQUELL_COM1") == nullptr;
    int master = -1, slave = -1;
    std::atomic<long> received{0};
    std::atomic<bool> done{false};
    std::thread reader;
    if (ownTerminal) {
        char slaveName[256];
        if (openpty(&master, &slave, slaveName, nullptr, nullptr) != 0) return 2;
        setenv("TARQUELL_COM1", slaveName, 1);
        reader = std::thread([&] {
            char buffer[65536];
            while (!done) {
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n > 0) received += n;
                else if (n < 0) break;
            }
        });
    }

    TerminalConsole console(-1, -1);
    LinuxClock clock;
    LinuxFileSystem files;
    LinuxWaiter waiter(-1);
    LinuxSerialLine serial;
    LinuxCommandShell shell(console);
    DoorSession session(Platform{console, clock, files, waiter, serial, serial, shell});
    session.crText = "\r";
    session.lfText = "\n";
    session.mcrPort = 1020;
    session.msrPort = 1022;
    session.remoteChannel = serial.open("COM1:115200,N,8,1,CS,DS,CD");
    buildAnsiColors(session);

    // First one line per write, as the floor writes, then in the bursts that
    // the door sends between waits.
    const std::string text(77, 'x');
    const long lineBytes = 10 + 77 + 2;
    long expected = 0;
    double cpuPerWrite = 0, cpuInBursts = 0, wall = 0;
    long writesInBursts = 0;
    for (const bool linePerWrite : {true, false}) {
        const auto start = std::chrono::steady_clock::now();
        const long writesBefore = writeCalls();
        const double cpuStart = threadCpuSeconds();
        for (int i = 0; i < lines; ++i) {
            session.outText = text;
            emitBrightWhite(session);
            emitLine(session);
            if (linePerWrite) sendBurst(session);
        }
        sendBurst(session);
        const double cpu = threadCpuSeconds() - cpuStart;
        expected += lines * lineBytes;
        while (ownTerminal && received < expected) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (linePerWrite) {
            cpuPerWrite = cpu;
            wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        } else {
            cpuInBursts = cpu;
            writesInBursts = writeCalls() - writesBefore;
        }
    }
    done = true;
    session.remoteChannel->close();
    if (ownTerminal) {
        close(slave);
        close(master);
        reader.join();
    }

    const double bytesPerLine = lineBytes;
    std::printf("emitLine throughput: %d coloured lines of %.0f bytes in %.3f s = %.0f lines/s (%.1f MB/s)\n", lines,
                bytesPerLine, wall, lines / wall, lines * bytesPerLine / wall / 1e6);
    std::printf("door's own processor time: %.2f us per line (one line per write); a 115200 bps line carries %.0f "
                "such lines/s\n", cpuPerWrite / lines * 1e6, 11520.0 / bytesPerLine);
    std::printf("in bursts: %.2f us per line, %.0f bytes per write\n", cpuInBursts / lines * 1e6,
                static_cast<double>(lines) * lineBytes / static_cast<double>(writesInBursts > 0 ? writesInBursts : 1));
    return 0;
}
