"""Write calls and bytes per write to the caller's line for the first screen
(the banner and the refusal up to the continue prompt), with the caller on a
pseudo-terminal opened by its path, the polls the door makes meanwhile and
all its system calls from the exec to the prompt.
Traces the built door with strace. Prints figures; asserts nothing.

    python3 bench/first_screen_writes.py build/tarquell [runs]
"""

import os
import re
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from harness import Door, config, door_sys  # noqa: E402

WRITE_CALLS = ("write", "writev", "send", "sendto", "sendmsg")
CALL = re.compile(r"^(\d+\s+)?(\w+)\((\d+)(.*)\)\s+=\s+(-?\d+)")
SYSTEM_CALL = re.compile(r"^(\d+\s+)?\w+\(")


def trace_first_screen(binary, prompt=b"] to continue...", sysop_terminal=False):
    """(bytes of each write to the line, polls with a zero time-out, system
    calls from the exec on) up to the write that ends with the prompt."""
    trace = tempfile.mktemp(prefix="tarquell-trace-")
    prefix = ("strace", "-f", "-qq", "-s", "65536", "-o", trace)
    door = Door(binary, {"door.cfg": config(), "DOOR.SYS": door_sys(l15="25")}, command_prefix=prefix,
                sysop_terminal=sysop_terminal)
    line_path = os.ttyname(door.caller_slave)
    try:
        door.wait_for_caller(prompt)
        door.type(b"\r")
        door.finish()
    finally:
        door.close()
    writes, zero_polls, calls = [], 0, 0
    line_fd = None
    marker = prompt[-11:].decode()
    with open(trace) as f:
        for text in f:
            if "resumed>" in text or not SYSTEM_CALL.match(text):
                continue  # the second half of an interrupted call, a signal, an exit
            calls += 1
            if "openat(" in text and line_fd is None and line_path in text and "= " in text:
                result = text.rsplit("= ", 1)[1].split()[0]
                if result.isdigit():
                    line_fd = int(result)
                continue
            if text.split("(", 1)[0].split()[-1] in ("poll", "ppoll"):
                if re.search(r"\], \d+, 0\)|\{tv_sec=0, tv_nsec=0\}", text):
                    zero_polls += 1
                continue
            match = CALL.match(text)
            if not match or match.group(2) not in WRITE_CALLS or int(match.group(3)) != line_fd:
                continue
            writes.append(int(match.group(5)))
            if marker in text:
                break
    os.unlink(trace)
    return writes, zero_polls, calls


def main():
    binary = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    counts, byte_totals, polls = [], [], []
    for _ in range(runs):
        writes, zero_polls, _ = trace_first_screen(binary)
        counts.append(len(writes))
        byte_totals.append(sum(writes))
        polls.append(zero_polls)
    writes_median = statistics.median(counts)
    bytes_median = statistics.median(byte_totals)
    print(f"first screen on a pseudo-terminal by its path ({runs} runs, medians): "
          f"{writes_median:.0f} write calls to the line, {bytes_median:.0f} bytes, "
          f"{bytes_median / max(writes_median, 1):.0f} bytes per write; "
          f"{statistics.median(polls):.0f} zero-time-out polls")


if __name__ == "__main__":
    main()
