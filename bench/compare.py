"""The door side by side with its busy-waiting baseline and the floor program,
interleaved round by round on pseudo-terminals. Prints medians and ratios;
asserts nothing.

    compare.py ROUNDS IDLE_SECONDS NAME=PROGRAM[,EMIT_BENCH] ...
"""

import os
import pty
import select
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from harness import Door, config, door_sys, cpu_seconds, proc_status_kib  # noqa: E402

PROMPT = b"continue..."
# A plain child of a process that owns the terminals and ignores SIGHUP, as
# under a BBS or a terminal multiplexer.
PLAIN_CHILD = ("sh", "-c", 'trap "" HUP; "$@"; status=$?; exit $status', "sh")


def wakeups(pid):
    return proc_status_kib(pid, "voluntary_ctxt_switches") + proc_status_kib(pid, "nonvoluntary_ctxt_switches")


def start(binary, prefix=()):
    files = {"door.cfg": config(), "DOOR.SYS": door_sys(l15="25")}  # refused: waits at the continue prompt
    door = Door(binary, files, command_prefix=prefix)
    door.pidfd = os.pidfd_open(door.process.pid)
    return door


def the_program(door):
    """The pid of the program itself, under a wrapper or not."""
    pid = door.process.pid
    for _ in range(200):
        try:
            with open(f"/proc/{pid}/task/{pid}/children") as f:
                children = f.read().split()
        except OSError:
            return pid
        if children:
            return int(children[0])
        with open(f"/proc/{pid}/comm") as f:
            if f.read().strip() != "sh":
                return pid
        time.sleep(0.001)
    return pid


def wait_readable(door, fds, seconds=10):
    """Reads the door's terminals until one of `fds` is readable; the time."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        watched = [fd for fd in (door.caller_master, door.sysop_master, *fds) if fd is not None]
        ready, _, _ = select.select(watched, [], [], deadline - time.monotonic())
        now = time.monotonic()
        hit = [fd for fd in ready if fd in fds]
        for fd in ready:
            if fd in (door.caller_master, door.sysop_master):
                is_caller = fd == door.caller_master
                if door.take(fd) and is_caller and fd in fds:
                    return now
        if hit and door.caller_master not in hit:
            return now
    raise RuntimeError("timed out")


def first_byte_ms(door):
    return (wait_readable(door, [door.caller_master]) - door.started) * 1000


def interactive_round(binaries, idle_seconds):
    """One start of each program, all waiting together through the idle
    window; then a key to each. Returns {name: {figure: value}}."""
    figures = {name: {} for name in binaries}
    doors = {}
    try:
        for name, binary in binaries.items():
            doors[name] = start(binary)
            figures[name]["start to first byte (ms)"] = first_byte_ms(doors[name])
            doors[name].wait_for_caller(PROMPT)
        time.sleep(0.2)
        before = {name: (cpu_seconds(d.process.pid), wakeups(d.process.pid)) for name, d in doors.items()}
        time.sleep(idle_seconds)
        for name, door in doors.items():
            pid = door.process.pid
            figures[name]["processor while waiting (%)"] = (cpu_seconds(pid) - before[name][0]) / idle_seconds * 100
            figures[name]["wake-ups per second"] = (wakeups(pid) - before[name][1]) / idle_seconds
            figures[name]["peak memory VmHWM (KiB)"] = proc_status_kib(pid, "VmHWM")
        # The busiest first, so that it does not slow the others' answers.
        for name in sorted(doors, key=lambda n: -figures[n]["processor while waiting (%)"]):
            door = doors[name]
            door.pump(0.05)
            typed = time.monotonic()
            door.type(b"\r")
            figures[name]["key to reaction (ms)"] = (wait_readable(door, [door.caller_master]) - typed) * 1000
            figures[name]["key to exit (ms)"] = (wait_readable(door, [door.pidfd]) - typed) * 1000
    finally:
        for door in doors.values():
            os.close(door.pidfd)
            door.close()
    return figures


def hang_up_ms(binary, prefix):
    door = start(binary, prefix)
    try:
        door.wait_for_caller(PROMPT)
        program = the_program(door)
        door.pump(0.05)
        program_fd = os.pidfd_open(program) if program != door.process.pid else door.pidfd
        hung_up = time.monotonic()
        door.hang_up()
        try:
            ended = wait_readable(door, [program_fd], seconds=3)
        except RuntimeError:
            return float("nan")  # did not end within 3 s
        finally:
            if program_fd != door.pidfd:
                os.close(program_fd)
        return (ended - hung_up) * 1000
    finally:
        os.close(door.pidfd)
        door.close()


def per_line_us(command, lines=20000):
    """Runs an output benchmark on a pseudo-terminal of its own; its figure."""
    master, slave = pty.openpty()
    done = threading.Event()

    def drain():
        while not done.is_set():
            try:
                if not os.read(master, 65536):
                    break
            except OSError:
                break

    reader = threading.Thread(target=drain, daemon=True)
    reader.start()
    env = dict(os.environ, TARQUELL_COM1=os.ttyname(slave))
    output = subprocess.run(command + [str(lines)], env=env, capture_output=True, text=True, timeout=120).stdout
    done.set()
    os.close(slave)
    os.close(master)
    for line in output.splitlines():
        if "us per line" in line:
            return float(line.split("time:")[1].split("us")[0])
    return float("nan")


def main():
    rounds = int(sys.argv[1])
    idle_seconds = float(sys.argv[2])
    programs = {}
    for argument in sys.argv[3:]:
        name, paths = argument.split("=", 1)
        programs[name] = paths.split(",")
    binaries = {name: paths[0] for name, paths in programs.items()}
    samples = {name: {} for name in programs}

    def add(name, figure, value):
        samples[name].setdefault(figure, []).append(value)

    for round_number in range(rounds):
        for name, values in interactive_round(binaries, idle_seconds).items():
            for figure, value in values.items():
                add(name, figure, value)
        for name, binary in binaries.items():
            add(name, "caller hang-up to exit, session leader (ms)", hang_up_ms(binary, ()))
            add(name, "caller hang-up to exit, plain child (ms)", hang_up_ms(binary, PLAIN_CHILD))
            if round_number < 5:
                emit = programs[name][1:] or [binary, "lines"]
                add(name, "output, processor per line (us)", per_line_us(emit))
        print(f"round {round_number + 1} of {rounds} done", file=sys.stderr)

    names = list(programs)
    figures = list(samples[names[0]])
    width = max(len(f) for f in figures)
    header = f"{'median of ' + str(rounds) + ' rounds':<{width}}" + "".join(f"{n:>12}" for n in names)
    ratios = [("door", "floor"), ("door", "baseline")]
    header += "".join(f"{a + '/' + b:>16}" for a, b in ratios if a in names and b in names)
    print(header)
    unfinished = []
    for figure in figures:
        medians = {}
        for n in names:
            ended = [v for v in samples[n][figure] if v == v]  # a NaN: did not end within 3 s
            medians[n] = statistics.median(ended) if ended else float("nan")
            if len(ended) < len(samples[n][figure]):
                unfinished.append(f"{n}: {figure}: {len(samples[n][figure]) - len(ended)} runs did not end")
        row = f"{figure:<{width}}" + "".join(f"{medians[n]:>12.3f}" for n in names)
        for a, b in ratios:
            if a in names and b in names:
                row += f"{medians[a] / medians[b]:>16.2f}" if medians[b] and medians[b] == medians[b] else f"{'-':>16}"
        print(row)
    print("(output per line: medians of the first 5 rounds)")
    for line in unfinished:
        print(line)


if __name__ == "__main__":
    main()
