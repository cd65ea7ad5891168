"""Figures of the door with the caller on a telnet socket that a DOOR32.SYS
names (comm type 2, descriptor 3): start to the first byte at the client, a
key's round trip at a prompt that echoes, the client's close to the door's
exit, and processor time while the caller types nothing. Prints figures;
asserts nothing.

Usage: telnet_bench.py BINARY [--quick]   (--quick: 5 runs, 2 s idle)"""

import os
import select
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from harness import Door, LineEnd, config, connected_pair, door32_sys, handed_down_as, cpu_seconds  # noqa: E402

PROMPT = b"] to continue..."
RUB_OUT_ECHO = b"\x08 \x08"


def start_door(binary, level="25"):
    """A door refusing its caller (level 25 of 10, 20, 30), so that it waits
    at its continue prompt and echoes keys there; (door, client)."""
    server, client = connected_pair()
    files = {"door.cfg": config(drop_file="DOOR32.SYS"), "DOOR32.SYS": door32_sys("2", "3", baud="0", level=level)}
    door = Door(binary, files, command_prefix=handed_down_as(server.fileno(), 3), pass_fds=(server.fileno(),),
                sysop_terminal=False)
    server.close()  # the door's copy is the only one: the client's close reaches it alone
    return door, LineEnd(client)


def ms_since(start):
    return (time.monotonic() - start) * 1000


def first_byte_and_hang_up(binary):
    """(start to first byte at the client, client's close to the door's exit), in ms."""
    door, client = start_door(binary)
    try:
        select.select([client], [], [], 5)
        first_byte = ms_since(door.started)
        client.read_until(PROMPT, seconds=5)
        exited = os.pidfd_open(door.process.pid)
        try:
            closed = time.monotonic()
            client.close()
            select.select([exited], [], [], 5)
            hang_up = ms_since(closed)
        finally:
            os.close(exited)
        return first_byte, hang_up
    finally:
        client.close()
        door.close()


def round_trips_ms(client, count):
    """Each a key sent to its echo arriving; a rub-out after each keeps the answer empty."""
    times = []
    for _ in range(count):
        client.received = b""
        sent = time.monotonic()
        client.send(b"x")
        client.read_until(b"x", seconds=5)
        times.append(ms_since(sent))
        client.send(b"\x08")
        client.read_until(RUB_OUT_ECHO, seconds=5)
    return times


def summary(name, values, unit="ms"):
    return (f"{name}: median {statistics.median(values):.2f} {unit} "
            f"(min {min(values):.2f}, max {max(values):.2f}, {len(values)} runs)")


def main():
    binary = os.path.abspath(sys.argv[1])
    quick = "--quick" in sys.argv[2:]
    runs = 5 if quick else 20
    idle_seconds = 2 if quick else 10

    pairs = [first_byte_and_hang_up(binary) for _ in range(runs)]
    print(summary("telnet: start to first byte at the client (through a bash exec)", [p[0] for p in pairs]))
    print(summary("telnet: client's close to the door's exit", [p[1] for p in pairs]))

    door, client = start_door(binary)
    try:
        client.read_until(PROMPT, seconds=5)
        print(summary("telnet: key round trip at the prompt", round_trips_ms(client, runs)))
        client.drain(0.2)
        before = cpu_seconds(door.process.pid)
        time.sleep(idle_seconds)
        used = cpu_seconds(door.process.pid) - before
        print(f"telnet: processor time while the caller types nothing for {idle_seconds} s: {used * 1000:.0f} ms "
              f"({used / idle_seconds * 100:.2f}% of one core)")
    finally:
        client.close()
        door.close()


if __name__ == "__main__":
    main()
