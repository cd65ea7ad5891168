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

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tarquell;
    const int lines = argc > 1 ? std::atoi(argv[1]) : 20000;
    int master = -1, slave = -1;
    char slaveName[256];
    if (openpty(&master, &slave, slaveName, nullptr, nullptr) != 0) return 2;
    setenv("TARQUELL_COM1", slaveName, 1);

    std::atomic<long> received{0};
    std::atomic<bool> done{false};
    std::thread reader([&] {
        char buffer[65536];
        while (!done) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) received += n;
            else if (n < 0) break;
        }
    });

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

    const std::string text(77, 'x');
    const long expected = static_cast<long>(lines) * (10 + 77 + 2);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuSeconds();
    for (int i = 0; i < lines; ++i) {
        session.outText = text;
        emitBrightWhite(session);
        emitLine(session);
    }
    const double cpu = threadCpuSeconds() - cpuStart;
    while (received < expected) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    done = true;
    session.remoteChannel->close();
    close(slave);
    close(master);
    reader.join();

    const double bytesPerLine = 10 + 77 + 2;
    std::printf("emitLine throughput: %d coloured lines of %.0f bytes in %.3f s = %.0f lines/s (%.1f MB/s)\n", lines,
                bytesPerLine, wall, lines / wall, lines * bytesPerLine / wall / 1e6);
    std::printf("door's own processor time: %.2f us per line; a 115200 bps line carries %.0f such lines/s\n",
                cpu / lines * 1e6, 11520.0 / bytesPerLine);
    return 0;
}
