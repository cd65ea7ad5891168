"""Viewers of the console socket: a viewer's key to the first byte of its
screen change at the viewer beside the same key at the door's own terminal;
a hundred waiting doors with a viewer each (processor time, and memory beside
the same doors without viewers); tarquell --list with a hundred doors
running. Prints figures; asserts nothing.

    viewers_bench.py path/to/tarquell [--quick]

--quick takes 10 samples, 20 doors and 2 s instead of 50, 100 and 10 s."""

import fcntl
import os
import pty
import select
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
sys.path.insert(0, os.path.dirname(__file__))
from harness import Door, config, door_sys, pump_all, cpu_seconds, wait_for_console_socket  # noqa: E402
from hot_keys_bench import describe, drain, milliseconds_to  # noqa: E402
from nodes import private_kib, rollup_kib  # noqa: E402

UP, DOWN = b"\x1b[A", b"\x1b[B"
PROMPT = b"to continue..."


class Viewer:
    """tarquell --attach on a pseudo-terminal of its own, 80 x 25."""

    def __init__(self, binary, target, env):
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.process = subprocess.Popen([binary, "--attach", target], stdin=slave, stdout=slave, stderr=slave,
                                        env=env, start_new_session=True)
        os.close(slave)
        self.received = b""

    def read(self, seconds=0.0):
        while select.select([self.master], [], [], seconds)[0]:
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            self.received += data
            seconds = 0

    def wait_for(self, pattern, seconds=10):
        deadline = time.monotonic() + seconds
        while pattern not in self.received and time.monotonic() < deadline:
            self.read(0.05)
        return pattern in self.received

    def close(self):
        self.process.kill()
        self.process.wait()
        os.close(self.master)


def key_figures(binary, env, runs):
    door = Door(binary, {}, args=("LOCAL",), env=env)
    viewer = None
    try:
        door.wait_for_sysop(PROMPT)
        wait_for_console_socket(env["TARQUELL_RUN_DIR"], door.process.pid)
        viewer = Viewer(binary, "", {**os.environ, **env})
        if not viewer.wait_for(b"continue"):
            print("the viewer showed no screen")
            return
        local, remote = [], []
        for n in range(runs):
            key = UP if n % 2 == 0 else DOWN
            drain(door.sysop_master)
            drain(viewer.master)
            local.append(milliseconds_to(door.sysop_master, key, door.sysop_master))
            drain(door.sysop_master)
            drain(viewer.master)
            key = DOWN if n % 2 == 0 else UP
            remote.append(milliseconds_to(viewer.master, key, viewer.master))
        print(describe("Up or Down at the door's terminal to the first byte there", local))
        print(describe("Up or Down at a viewer to the first byte at the viewer", remote))
        print(f"viewer / local, medians: {statistics.median(remote) / statistics.median(local):.2f}")
    finally:
        if viewer:
            viewer.close()
        door.close()


def start_doors(binary, env, count):
    doors = []
    for node in range(count):
        doors.append(Door(binary, {"door.cfg": config(), "DOOR.SYS": door_sys(l15=str(101 + node % 100))}, env=env))
    if not pump_all(doors, lambda: all(b"] to continue..." in door.caller for door in doors), 60):
        raise RuntimeError("not every door reached the prompt")
    return doors


def memory(doors):
    pids = [door.process.pid for door in doors]
    return (sum(private_kib(pid) for pid in pids) / len(pids), sum(rollup_kib(pid, "Pss") for pid in pids) / len(pids))


def many_doors_figures(binary, env, count, seconds):
    doors, viewers = [], []
    try:
        doors = start_doors(binary, env, count)
        pump_all(doors, lambda: False, 0.3)
        alone = memory(doors)

        started = time.perf_counter()
        listed = subprocess.run([binary, "--list"], env={**os.environ, **env}, capture_output=True, timeout=60)
        listing = (time.perf_counter() - started) * 1000
        rows = len(listed.stdout.splitlines()) - 1
        print(f"tarquell --list with {count} doors running: {listing:.1f} ms, {rows} rows")

        for door in doors:
            viewers.append(Viewer(binary, f"pid:{door.process.pid}", {**os.environ, **env}))
        for viewer in viewers:
            if not viewer.wait_for(b"continue"):
                print("a viewer showed no screen:", viewer.received[-300:])
                return
        pump_all(doors, lambda: False, 0.3)
        watched = memory(doors)
        print(f"{count} waiting doors, mean private memory: {alone[0]:.0f} KiB alone, {watched[0]:.0f} KiB "
              f"with a viewer each (Pss {alone[1]:.0f} / {watched[1]:.0f} KiB)")

        before = sum(cpu_seconds(door.process.pid) for door in doors)
        viewers_before = sum(cpu_seconds(viewer.process.pid) for viewer in viewers)
        time.sleep(seconds)
        used = sum(cpu_seconds(door.process.pid) for door in doors) - before
        viewers_used = sum(cpu_seconds(viewer.process.pid) for viewer in viewers) - viewers_before
        print(f"processor time of {count} waiting doors with a viewer each over {seconds} s: {used * 1000:.0f} ms "
              f"(the viewers: {viewers_used * 1000:.0f} ms)")
    finally:
        for viewer in viewers:
            viewer.close()
        for door in doors:
            door.close()


def main():
    binary = os.path.abspath(sys.argv[1])
    quick = "--quick" in sys.argv[2:]
    runs, count, seconds = (10, 20, 2) if quick else (50, 100, 10)
    with tempfile.TemporaryDirectory(prefix="tarquell-bench-") as parent:
        env = {"TARQUELL_RUN_DIR": os.path.join(parent, "run")}
        key_figures(binary, env, runs)
        many_doors_figures(binary, env, count, seconds)


if __name__ == "__main__":
    main()
