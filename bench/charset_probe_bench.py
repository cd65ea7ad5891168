"""What TARQUELL_CHARSET=auto costs at start, with the caller on a telnet
socket that a DOOR32.SYS names: the start to the first screen's first byte
at the client for cp437, for auto with a client that answers the cursor
report at once (the probe's round trip on the loopback), and for auto with a
client that never answers (the probe's bound). Prints figures; asserts
nothing.

Usage: charset_probe_bench.py BINARY [--quick]   (--quick: 5 runs each)"""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from harness import Door, LineEnd, config, connected_pair, door32_sys, handed_down_as  # noqa: E402

PROBE_REQUEST = b"\x1b[6n"
FIRST_SCREEN = (b"\f", b"\x1b[H\x1b[2J")


def first_screen_ms(binary, charset, answer):
    """(start to the first screen at the client, probe request to the first
    screen), in ms; the second is None without a probe."""
    server, client = connected_pair()
    files = {"door.cfg": config(drop_file="DOOR32.SYS"), "DOOR32.SYS": door32_sys("2", "3", baud="0", level="25")}
    door = Door(binary, files, command_prefix=handed_down_as(server.fileno(), 3), pass_fds=(server.fileno(),),
                sysop_terminal=False, env={"TARQUELL_CHARSET": charset})
    server.close()
    caller = LineEnd(client)
    try:
        asked = None
        if charset == "auto":
            caller.read_until(PROBE_REQUEST, seconds=5)
            asked = time.monotonic()
            if answer:
                caller.send(answer)
        deadline = time.monotonic() + 5
        while not any(screen in caller.received for screen in FIRST_SCREEN):
            caller.drain(0.0005)
            if time.monotonic() > deadline:
                raise RuntimeError(f"no first screen: {caller.received[:100]!r}")
        arrived = time.monotonic()
        return (arrived - door.started) * 1000, None if asked is None else (arrived - asked) * 1000
    finally:
        caller.close()
        door.close()


def main():
    binary = os.path.abspath(sys.argv[1])
    runs = 5 if "--quick" in sys.argv else 20
    cases = (("cp437", None), ("auto, a UTF-8 client answering at once", b"\x1b[1;2R"),
             ("auto, a client that never answers", None))
    for name, answer in cases:
        charset = "cp437" if name == "cp437" else "auto"
        figures = [first_screen_ms(binary, charset, answer) for _ in range(runs)]
        start = statistics.median(f[0] for f in figures)
        line = f"charset probe: {name}: start to first screen {start:.1f} ms"
        if figures[0][1] is not None:
            line += f", probe request to first screen {statistics.median(f[1] for f in figures):.2f} ms"
        print(line + f" (median of {runs})")


if __name__ == "__main__":
    main()
