"""How fast the sysop's hot keys and the chat answer, and what an idle chat
costs, on pseudo-terminals. Prints figures; asserts nothing.

    hot_keys_bench.py path/to/tarquell [--quick]

--quick takes 10 samples and a 2 s idle chat instead of 50 and 10 s."""

import os
import select
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from harness import Door, config, door_sys, cpu_seconds  # noqa: E402

UP, DOWN, F2, F7 = b"\x1b[A", b"\x1b[B", b"\x1bOQ", b"\x1b[18~"


def drain(fd, quiet=0.05):
    """Reads fd until it has been silent for `quiet` seconds."""
    while select.select([fd], [], [], quiet)[0]:
        os.read(fd, 65536)


def milliseconds_to(write_fd, data, read_fd, wanted=b"", limit=5.0):
    """Writes data, then times until read_fd has given a first byte (or, with
    `wanted`, until those bytes have arrived)."""
    received = b""
    start = time.perf_counter()
    os.write(write_fd, data)
    while True:
        if not select.select([read_fd], [], [], limit)[0]:
            raise RuntimeError(f"no answer to {data!r}")
        received += os.read(read_fd, 65536)
        if wanted in received:
            return (time.perf_counter() - start) * 1000


def describe(name, samples):
    return (f"{name}: median {statistics.median(samples):.2f} ms "
            f"(min {min(samples):.2f}, max {max(samples):.2f}, {len(samples)} runs)")


def hot_key_figures(binary, runs):
    """Up, Down and F2 at the continue prompt of `tarquell LOCAL`."""
    door = Door(binary, {}, args=("LOCAL",))
    try:
        door.wait_for_sysop(b"to continue...")
        drain(door.sysop_master)
        time_keys, record = [], []
        for n in range(runs):
            # Up and Down in turn, so the minutes left stay where they were.
            time_keys.append(milliseconds_to(door.sysop_master, UP if n % 2 == 0 else DOWN, door.sysop_master))
            drain(door.sysop_master)
        for _ in range(runs):
            record.append(milliseconds_to(door.sysop_master, F2, door.sysop_master))
            drain(door.sysop_master)
            os.write(door.sysop_master, b" ")  # ends the display
            drain(door.sysop_master)
        print(describe("Up or Down to the first byte of the sysop's screen change", time_keys))
        print(describe("F2 to the first byte of the record display", record))
    finally:
        door.close()


def chat_figures(binary, runs, idle_seconds):
    """A caller's keys in a chat, then a chat in which nobody types."""
    door = Door(binary, {"door.cfg": config(), "DOOR.SYS": door_sys(l15="25", l21="99")})
    try:
        door.wait_for_caller(b"] to continue...")
        os.write(door.sysop_master, F7)
        door.wait_for_caller(b"Sysop CHAT active...\r\n\r\n")
        door.pump(0.1)
        echo = []
        for n in range(runs):
            echo.append(milliseconds_to(door.caller_master, b"a", door.caller_master, wanted=b"a"))
            drain(door.caller_master, quiet=0.01)
            if n % 40 == 39:  # a new line before the wrap column
                os.write(door.caller_master, b"\r")
                drain(door.caller_master, quiet=0.01)
        print(describe("a caller's chat key to its echo on the line", echo))

        door.pump(0.2)
        before = cpu_seconds(door.process.pid)
        time.sleep(idle_seconds)
        used = cpu_seconds(door.process.pid) - before
        print(f"processor time of a chat in which nobody types for {idle_seconds} s: {used * 1000:.0f} ms "
              f"({used / idle_seconds * 100:.2f}% of one core)")
    finally:
        door.close()


def main():
    binary = os.path.abspath(sys.argv[1])
    quick = "--quick" in sys.argv[2:]
    runs, idle_seconds = (10, 2) if quick else (50, 10)
    hot_key_figures(binary, runs)
    chat_figures(binary, runs, idle_seconds)


if __name__ == "__main__":
    main()
