"""Viewers that misbehave, beside the caller's echo: a viewer flooding F1
keys at the prompt and in a chat (paced just under the door's drop rate, and
as fast as it can), 16 processes connecting and closing in a loop, 64
connections that never send their size with a real tarquell --attach after
them, and connections held against a descriptor limit of 40. Prints the
door's peak memory (VmHWM) beside the same door idle, its descriptors, its
processor time and the caller's key-to-echo times; asserts nothing.

    viewer_flood_bench.py path/to/tarquell [--quick]

--quick runs each flood for 3 s instead of 10 (20 s for the connection loop)."""

import multiprocessing
import os
import select
import socket
import statistics
import struct
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
sys.path.insert(0, os.path.dirname(__file__))
from harness import Door, config, cpu_seconds, door_sys, proc_status_kib, wait_for_console_socket  # noqa: E402
from hot_keys_bench import drain  # noqa: E402
from viewers_bench import Viewer  # noqa: E402

PROMPT = b"to continue..."
F1, F7 = b"\x1bOP", b"\x1b[18~"


def frame(kind, payload):
    return kind + struct.pack(">H", len(payload)) + payload


SIZE = frame(b"S", struct.pack(">HH", 25, 80))
F1_FRAME = frame(b"K", F1 * 21)


def connect(path):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(path)
    return s


AS_FAST, IN_BULK = 0, -1


def flood(path, seconds, bytes_per_second, stop):
    """One viewer sending F1 frames: at about bytes_per_second, or as fast
    as it can one frame at a send (AS_FAST) or 64 KB at a send (IN_BULK).
    Sets stop when it is done or dropped."""
    s = connect(path)
    s.sendall(SIZE)
    frames = {AS_FAST: 1, IN_BULK: 1000}.get(bytes_per_second, max(1, bytes_per_second // 100 // len(F1_FRAME)))
    batch = F1_FRAME * frames
    bytes_per_second = max(0, bytes_per_second)
    deadline = time.monotonic() + seconds
    sent, started = 0, time.monotonic()
    s.settimeout(0.2)
    try:
        while time.monotonic() < deadline:
            if bytes_per_second and sent > (time.monotonic() - started) * bytes_per_second:
                time.sleep(0.01)
                continue
            try:
                sent += s.send(batch)
            except socket.timeout:
                continue  # the door holds it back
            while select.select([s], [], [], 0)[0]:  # the screens the door sends, and its BUSY
                if not s.recv(65536):
                    raise ConnectionError
    except OSError:
        print(f"    the flooding viewer was dropped after {time.monotonic() - started:.2f} s, {sent} bytes sent")
    else:
        print(f"    the flooding viewer was held back: {sent} bytes went in {seconds} s")
    s.close()
    stop.set()


def echo_ms(door, key=b"x"):
    drain(door.caller_master, 0)
    start = time.perf_counter()
    os.write(door.caller_master, key)
    received = b""
    while key not in received:
        if not select.select([door.caller_master], [], [], 5)[0]:
            return 5000.0
        received += os.read(door.caller_master, 65536)
    return (time.perf_counter() - start) * 1000


def percentile(samples, p):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(len(ordered) * p / 100))]


def echo_line(samples):
    return (f"caller's key to echo: median {statistics.median(samples):.2f} ms, p99 {percentile(samples, 99):.2f} ms, "
            f"max {max(samples):.2f} ms ({len(samples)} keys)")


def start_door(binary, env, prefix=()):
    door = Door(binary, {"door.cfg": config(levels="10\n30\n"), "DOOR.SYS": door_sys(l15="20")}, env=env, command_prefix=prefix)
    door.wait_for("caller", b"] to continue...")
    wait_for_console_socket(env["TARQUELL_RUN_DIR"], door.process.pid)
    door.pump(0.3)
    return door, os.path.join(env["TARQUELL_RUN_DIR"], f"{door.process.pid}.sock")


def keys_while(door, running, every=0.05):
    """The caller types a key every `every` seconds while running() holds."""
    samples = []
    while running():
        samples.append(echo_ms(door))
        drain(door.sysop_master, 0)
        time.sleep(every)
    return samples


def flood_figures(binary, env, seconds, in_chat, rate):
    door, path = start_door(binary, env)
    try:
        if in_chat:
            door.press(F7)
            door.wait_for("caller", b"CHAT")
            door.pump(0.2)
        idle = proc_status_kib(door.process.pid, "VmHWM")
        where = "in a chat" if in_chat else "at the prompt"
        pace = {AS_FAST: "as fast as it can, a frame at a send", IN_BULK: "as fast as it can, 64 KB at a send"}.get(
            rate, f"at {rate // 1024} KB/s")
        print(f"a viewer flooding F1 {pace} for {seconds} s {where}:")
        stop = multiprocessing.Event()
        flooder = multiprocessing.Process(target=flood, args=(path, seconds, rate, stop))
        flooder.start()
        samples = keys_while(door, lambda: not stop.is_set())
        flooder.join()
        after = echo_ms(door, b"y")
        peak = proc_status_kib(door.process.pid, "VmHWM")
        print(f"    VmHWM {idle} KiB idle, {peak} KiB after the flood (+{peak - idle} KiB)")
        print("    " + echo_line(samples))
        print(f"    the caller's next key once the flood stopped: {after:.2f} ms")
    finally:
        door.close()


def connector(path, deadline, counts):
    made = 0
    while time.time() < deadline:
        try:
            connect(path).close()
            made += 1
        except OSError:
            pass
    counts.put(made)


def connect_loop_figures(binary, env, seconds):
    door, path = start_door(binary, env)
    try:
        idle = proc_status_kib(door.process.pid, "VmHWM")
        counts = multiprocessing.Queue()
        deadline = time.time() + seconds
        workers = [multiprocessing.Process(target=connector, args=(path, deadline, counts)) for _ in range(16)]
        for w in workers:
            w.start()
        most_fds = 0
        samples = []
        fd_folder = f"/proc/{door.process.pid}/fd"
        while time.time() < deadline:
            most_fds = max(most_fds, len(os.listdir(fd_folder)))
            samples.append(echo_ms(door))
            drain(door.sysop_master, 0)
            time.sleep(0.02)
        made = sum(counts.get() for _ in workers)
        for w in workers:
            w.join()
        peak = proc_status_kib(door.process.pid, "VmHWM")
        print(f"16 processes connecting and closing for {seconds} s ({made} connections):")
        print(f"    the door's descriptors: at most {most_fds}; VmHWM {idle} KiB idle, {peak} KiB after "
              f"(+{peak - idle} KiB)")
        print("    " + echo_line(samples))
    finally:
        door.close()


def silent_connections_figures(binary, env):
    door, path = start_door(binary, env)
    held, viewer = [], None
    try:
        held = [connect(path) for _ in range(64)]
        time.sleep(0.1)
        started = time.perf_counter()
        viewer = Viewer(binary, f"pid:{door.process.pid}", {**os.environ, **env})
        shown = viewer.wait_for(b"continue", 10)
        took = (time.perf_counter() - started) * 1000
        print(f"64 connections that never send their size, then tarquell --attach: "
              + (f"the screen after {took:.0f} ms" if shown else f"no screen: {viewer.received[-200:]!r}"))
    finally:
        if viewer:
            viewer.close()
        for s in held:
            s.close()
        door.close()


def descriptor_limit_figures(binary, env, seconds):
    door, path = start_door(binary, env, prefix=("prlimit", "--nofile=40", "--"))
    held = []
    try:
        deadline = time.monotonic() + seconds
        before = cpu_seconds(door.process.pid)
        started = time.monotonic()
        most_fds = 0
        while time.monotonic() < deadline:  # keeps 60 connections open, again as the door closes them
            held = [s for s in held if not select.select([s], [], [], 0)[0] or s.recv(65536)]
            while len(held) < 60:
                try:
                    s = connect(path)
                    s.setblocking(False)
                    held.append(s)
                except OSError:
                    break
            most_fds = max(most_fds, len(os.listdir(f"/proc/{door.process.pid}/fd")))
            time.sleep(0.05)
        used = cpu_seconds(door.process.pid) - before
        elapsed = time.monotonic() - started
        print(f"a descriptor limit of 40, 60 connections held for {seconds} s: the door used "
              f"{used * 1000:.0f} ms of processor time ({used / elapsed * 100:.1f}% of a processor), held up to "
              f"{most_fds} descriptors; "
              f"caller's echo after: {echo_ms(door):.2f} ms")
    finally:
        for s in held:
            s.close()
        door.close()


def main():
    binary = os.path.abspath(sys.argv[1])
    quick = "--quick" in sys.argv[2:]
    seconds, loop_seconds = (3, 5) if quick else (10, 20)
    with tempfile.TemporaryDirectory(prefix="tarquell-bench-") as parent:
        env = {"TARQUELL_RUN_DIR": os.path.join(parent, "run")}
        for in_chat in (False, True):
            for rate in (48 * 1024, AS_FAST, IN_BULK):
                flood_figures(binary, env, seconds, in_chat, rate)
        connect_loop_figures(binary, env, loop_seconds)
        silent_connections_figures(binary, env)
        descriptor_limit_figures(binary, env, seconds)


if __name__ == "__main__":
    main()
