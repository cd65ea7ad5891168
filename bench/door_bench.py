"""Start-up time, processor use while waiting and peak memory of the built
door, on pseudo-terminals. Prints figures; asserts nothing."""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from harness import Door, config, door_sys, cpu_seconds  # noqa: E402

BINARY = sys.argv[1]


def peak_memory_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def first_byte_ms(make_door, side):
    door = make_door()
    try:
        while not getattr(door, side):
            door.pump(0.001)
            if time.monotonic() - door.started > 5:
                raise RuntimeError("no output")
        return (time.monotonic() - door.started) * 1000
    finally:
        door.close()


def main():
    runs = 20
    local = [first_byte_ms(lambda: Door(BINARY, {}, args=("LOCAL",)), "sysop") for _ in range(runs)]
    # The local run would wait at its prompt: close() ends it.
    remote_files = {"door.cfg": config(), "DOOR.SYS": door_sys(l15="20")}
    remote = [first_byte_ms(lambda: Door(BINARY, remote_files, sysop_terminal=False), "caller") for _ in range(runs)]
    print(f"start to first screen, LOCAL at a terminal: median {statistics.median(local):.1f} ms "
          f"(min {min(local):.1f}, max {max(local):.1f}, {runs} runs)")
    print(f"start to first byte on the caller's line: median {statistics.median(remote):.1f} ms "
          f"(min {min(remote):.1f}, max {max(remote):.1f}, {runs} runs)")

    door = Door(BINARY, {"door.cfg": config(), "DOOR.SYS": door_sys(l15="25")})
    try:
        door.wait_for_caller(b"] to continue...")
        door.pump(0.2)
        before = cpu_seconds(door.process.pid)
        time.sleep(10)
        used = cpu_seconds(door.process.pid) - before
        print(f"processor time while waiting 10 s at the continue prompt: {used * 1000:.0f} ms "
              f"({used / 10 * 100:.2f}% of one core)")
        print(f"peak memory (VmHWM): {peak_memory_kib(door.process.pid)} KiB")
        door.type(b"\r")
        door.finish()
    finally:
        door.close()


if __name__ == "__main__":
    main()
