"""The functions of the door's start-up and waiting path, from runs under
valgrind's callgrind: a session on a pseudo-terminal (DOOR.SYS, refused,
the continue prompt, one key) without a sysop terminal, and one with.

    function_order.py write BINARY ORDER_FILE
        writes the symbol ordering file that the link packs those functions
        together by: the functions that run up to the first wait, then those
        of the wait and the ending
    function_order.py check BINARY MAX_PAGES
        fails when the functions that run up to the first wait span more
        than MAX_PAGES text pages of BINARY: the ordering file has gone stale
"""

import glob
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Door, config, door_sys  # noqa: E402

FIRST_WAIT = "_ZN8tarquell11LinuxWaiter4waitEii"
# The C runtime's start-up and exit code, which every run goes through and
# callgrind names no function of its own ("(below main)", an address).
RUNTIME_START = ["_start", "frame_dummy", "register_tm_clones", "deregister_tm_clones", "__do_global_dtors_aux"]
PAGE = 4096
REGENERATE = "scripts/order-functions.sh"


def executed_functions(binary):
    """(functions run up to the first wait, functions run after it) in a
    session without a sysop terminal and in one with: the link names of the
    binary's own functions, the first sorted, the second by the wait after
    which each first ran."""
    binary = os.path.realpath(binary)
    runs = [dump_segments(binary, sysop_terminal) for sysop_terminal in (False, True)]
    startup = set().union(*(run[0] for run in runs))
    # Then what the wait runs before it sleeps (the console socket), then the
    # rest: the key and the ending.
    seen = set(startup)
    later = []
    for step in (1, 2):
        names = set().union(*(run[step] for run in runs)) - seen
        later += sorted(names)
        seen |= names
    runtime = set(RUNTIME_START)
    return RUNTIME_START + sorted(startup - runtime), [name for name in later if name not in runtime]


def dump_segments(binary, sysop_terminal):
    """One session under callgrind: [functions run up to the first wait,
    then up to the poll() in which it sleeps, then to the exit]."""
    work = tempfile.mkdtemp(prefix="tarquell-order-")
    out = os.path.join(work, "callgrind.out")
    prefix = ("valgrind", "--tool=callgrind", "--demangle=no", "--compress-strings=no", "--compress-pos=no",
              "--dump-instr=no", f"--dump-before={FIRST_WAIT}", "--dump-before=*poll",
              f"--callgrind-out-file={out}.%p")
    door = Door(binary, {"door.cfg": config(), "DOOR.SYS": door_sys(l15="25")}, command_prefix=prefix,
                sysop_terminal=sysop_terminal)
    try:
        door.wait_for_caller(b"continue...", seconds=60)
        door.pump(0.3)
        door.type(b"\r")
        door.finish(seconds=60)
    finally:
        door.close()
    # OUT.PID.1, .2 ...: one dump before each wait and each poll(), in order;
    # OUT.PID: the rest.
    dumps = sorted(glob.glob(out + ".*"), key=lambda path: int(path.rsplit(".", 1)[1]) if path.count(".") > 2 else 1 << 30)
    parts = [functions_in(path, binary) for path in dumps]
    for path in dumps:
        os.unlink(path)
    os.rmdir(work)
    waits = [n for n, (_, trigger) in enumerate(parts) if FIRST_WAIT in trigger]
    if not waits:
        raise SystemExit("the door never reached its first wait under callgrind")
    # The wait's first poll() is the one that sleeps until the caller's key.
    sleep = waits[0] + 1
    segments = (parts[:waits[0] + 1], parts[waits[0] + 1:sleep + 1], parts[sleep + 1:])
    return [set().union(*(names for names, _ in segment)) for segment in segments]


def functions_in(path, binary):
    """(the functions of `binary` with a cost in one callgrind dump, what
    triggered the dump)."""
    names = set()
    trigger = ""
    current_object = None
    with open(path) as dump:
        for line in dump:
            if line.startswith("desc: Trigger:"):
                trigger = line
            elif line.startswith("ob="):
                current_object = os.path.realpath(line[3:].strip())
            elif line.startswith("fn=") and current_object == binary:
                name = line[3:].strip()
                if not name.startswith(("0x", "(")):  # code without a symbol: nothing to order
                    names.add(name)
    return names, trigger


def text_symbols(binary):
    """{link name: (address, size)} of the binary's functions."""
    listing = subprocess.run(["nm", "--defined-only", "--print-size", binary], capture_output=True, text=True,
                             check=True).stdout
    symbols = {}
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 4 and fields[2] in "tTwW":
            symbols.setdefault(fields[3], (int(fields[0], 16), int(fields[1], 16)))
    return symbols


def pages_spanned(binary, functions):
    symbols = text_symbols(binary)
    pages = set()
    for name in functions:
        if name in symbols:
            address, size = symbols[name]
            pages.update(range(address // PAGE, (address + max(size, 1) - 1) // PAGE + 1))
    return len(pages)


def main():
    command, binary = sys.argv[1], sys.argv[2]
    startup, later = executed_functions(binary)
    if command == "write":
        with open(sys.argv[3], "w") as order:
            order.write("".join(name + "\n" for name in startup + later))
        print(f"{len(startup)} functions up to the first wait ({pages_spanned(binary, startup)} text pages in "
              f"this binary), {len(later)} after it: {sys.argv[3]}")
        return 0
    limit = int(sys.argv[3])
    spanned = pages_spanned(binary, startup)
    print(f"the {len(startup)} functions up to the first wait span {spanned} text pages (at most {limit})")
    if spanned > limit:
        print(f"the function ordering file has gone stale: run {REGENERATE}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
