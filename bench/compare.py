"""The door side by side with its busy-waiting baseline and the floor program,
interleaved round by round on pseudo-terminals (and, for the doors, a telnet
socket and the standard streams). Traces the first screen with strace and
starts a hundred of each program (but a busy-waiting one) once. Prints
medians, the ratios and the door's targets as ratios to the floor, then
where each program's peak and private memory lie; asserts nothing.

    compare.py ROUNDS IDLE_SECONDS NAME=PROGRAM[,EMIT_BENCH] ...

A program named "peer" is another door, run as the door is (door.cfg and
DOOR.SYS in its folder, the caller's line named by TARQUELL_COM1) on the
pseudo-terminal only, and set beside the door in a ratio column of its own.
"""

import os
import pty
import select
import socket
import statistics
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from harness import (Door, config, connected_pair, door32_sys, door_sys, handed_down_as, cpu_seconds,  # noqa: E402
                     proc_status_kib)
from first_screen_writes import trace_first_screen  # noqa: E402
from nodes import memory_per_node  # noqa: E402

PROMPT = b"continue..."
# What each program sends last, after the caller's key at the prompt.
LAST_BYTES = {"floor": b"\r\n", "peer": b"\r\n"}
DOOR_LAST_BYTES = b"\r\n\x1b[1;37;40m\r\n"
# The floor runs on a pseudo-terminal only: the door's figures on the other
# lines are set beside the floor's on a pseudo-terminal.
FLOOR_FIGURE = {
    "key to last byte, socket (ms)": "key to last byte, pseudo-terminal (ms)",
    "key to last byte, standard streams (ms)": "key to last byte, pseudo-terminal (ms)",
}
# The targets: at most this ratio to the floor, or ("at most", N) for a count.
TARGETS = {
    "write calls to the line, first screen": ("at most", 3),
    "TCP segments of the first screen, telnet": ("at most", 3),
    "system calls, exec to the prompt's last byte": 1.65,
    "output, processor per line (us)": 1.5,
    "key to exit (ms)": 1.2,
    "key to last byte, pseudo-terminal (ms)": 1.2,
    "key to last byte, socket (ms)": 1.2,
    "key to last byte, standard streams (ms)": 1.2,
    "start to first byte (ms)": 1.2,
    "peak memory VmHWM (KiB)": 1.55,
    "private memory per node, 100 nodes (KiB)": 1.25,
    "Pss per node, 100 nodes (KiB)": 1.25,
}
# Programs that run only as the floor does: on a pseudo-terminal, no socket,
# no standard streams, no output benchmark of their own.
PTY_ONLY = ("floor", "peer")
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


def after_key(door, line, last_bytes, key_to=None):
    """Sends Enter on `line` (the master side of the caller's terminal, or a
    socket); the ms from the key to the first byte back, to the program's
    last bytes and to its exit."""
    watched = [line, door.pidfd] + [fd for fd in (door.caller_master, door.sysop_master) if fd not in (None, line)]
    received = b""
    reaction = last_byte = None
    typed = time.monotonic()
    (key_to or (lambda data: os.write(line, data)))(b"\r")
    deadline = typed + 10
    while time.monotonic() < deadline:
        ready, _, _ = select.select(watched, [], [], deadline - time.monotonic())
        now = time.monotonic()
        for fd in ready:
            if fd == door.pidfd:
                return reaction, last_byte, (now - typed) * 1000
            try:
                data = fd.recv(65536) if isinstance(fd, socket.socket) else os.read(fd, 65536)
            except OSError:
                data = b""
            if fd != line:
                continue  # the sysop's side
            if not data:
                watched.remove(line)
                continue
            received += data
            reaction = reaction if reaction is not None else (now - typed) * 1000
            if last_byte is None and received.endswith(last_bytes):
                last_byte = (now - typed) * 1000
    raise RuntimeError("the program did not end")


def key_to_last_byte_socket(binary):
    """The door with the caller on a telnet socket (DOOR32.SYS comm type 2):
    (key to its last byte in ms, data segments of the first screen)."""
    server, client = connected_pair()
    files = {"door.cfg": config(drop_file="DOOR32.SYS"), "DOOR32.SYS": door32_sys("2", "3", baud="0", level="25")}
    door = Door(binary, files, command_prefix=handed_down_as(server.fileno(), 3), pass_fds=(server.fileno(),),
                sysop_terminal=False)
    door.pidfd = os.pidfd_open(door.process.pid)
    try:
        seen = b""
        while PROMPT not in seen:
            ready, _, _ = select.select([client], [], [], 10)
            if not ready:
                raise RuntimeError("no prompt on the socket")
            seen += client.recv(65536)
        time.sleep(0.05)
        # tcp_info's tcpi_data_segs_out: segments that carried data, from this end.
        segments = struct.unpack_from("I", server.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 256), 156)[0]
        server.close()
        _, last_byte, _ = after_key(door, client, DOOR_LAST_BYTES, key_to=client.sendall)
        return last_byte, segments
    finally:
        server.close()
        client.close()
        os.close(door.pidfd)
        door.close()


def key_to_last_byte_standard_streams(binary):
    """The door with the caller on its standard input and output (DOOR.SYS
    line 1 COM0:STDIO), a pseudo-terminal: the key to its last byte in ms."""
    door = Door(binary, {"door.cfg": config(), "DOOR.SYS": door_sys(l1="COM0:STDIO", l15="25")})
    door.pidfd = os.pidfd_open(door.process.pid)
    try:
        door.wait_for_sysop(PROMPT)
        door.pump(0.05)
        _, last_byte, _ = after_key(door, door.sysop_master, DOOR_LAST_BYTES)
        return last_byte
    finally:
        os.close(door.pidfd)
        door.close()


def interactive_round(binaries, idle_seconds, round_number=0):
    """One start of each program, all waiting together through the idle
    window; then a key to each. The order of the starts turns round by
    round, so that no program is always the first. Returns {name: {figure: value}}."""
    figures = {name: {} for name in binaries}
    doors = {}
    names = list(binaries)
    turned = names[round_number % len(names):] + names[:round_number % len(names)]
    try:
        for name in turned:
            binary = binaries[name]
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
            reaction, last_byte, exit_ = after_key(door, door.caller_master, LAST_BYTES.get(name, DOOR_LAST_BYTES))
            figures[name]["key to reaction (ms)"] = reaction
            figures[name]["key to last byte, pseudo-terminal (ms)"] = nan_if_none(last_byte)
            figures[name]["key to exit (ms)"] = exit_
    finally:
        for door in doors.values():
            os.close(door.pidfd)
            door.close()
    return figures


def nan_if_none(value):
    return float("nan") if value is None else value


# Where a waiting program's resident pages lie, by mapping.
def memory_kinds(pid, binary):
    kinds = {}
    kind = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            fields = line.split()
            if "-" in fields[0] and len(fields) >= 5:
                path = fields[5] if len(fields) > 5 else ""
                owner = ("program" if os.path.realpath(path) == os.path.realpath(binary) else
                         "libc" if "/libc.so" in path else "loader" if "/ld-linux" in path else
                         path.strip("[]") if path.startswith("[") else "anonymous" if not path else "other")
                code = "x" in fields[1]
                kind = f"{owner} {'code' if code else 'data'}" if owner in ("program", "libc", "loader") else owner
            elif fields[0] in ("Rss:", "Private_Clean:", "Private_Dirty:"):
                entry = kinds.setdefault(kind, [0, 0])
                entry[0 if fields[0] == "Rss:" else 1] += int(fields[1])
    return kinds


def memory_breakdown(binaries):
    """Each program once at its prompt, with a sysop terminal as in the
    rounds: resident and private KiB by mapping."""
    kinds = {}
    for name, binary in binaries.items():
        door = start(binary)
        try:
            door.wait_for_caller(PROMPT)
            door.pump(0.1)
            kinds[name] = memory_kinds(door.process.pid, binary)
        finally:
            os.close(door.pidfd)
            door.close()
    rows = list(dict.fromkeys(k for n in kinds for k in sorted(kinds[n])))
    print("\nresident / private KiB of one waiting program, by mapping")
    print(f"{'':<16}" + "".join(f"{n:>20}" for n in kinds))
    for row in rows:
        print(f"{row:<16}" + "".join(f"{'%d / %d' % tuple(kinds[n].get(row, (0, 0))):>20}" for n in kinds))
    print(f"{'total':<16}" + "".join(
        f"{'%d / %d' % (sum(v[0] for v in kinds[n].values()), sum(v[1] for v in kinds[n].values())):>20}" for n in kinds))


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
    """Runs an output benchmark on a pseudo-terminal of its own; its figures:
    processor time per line written one line per write, and where the
    program also reports them, per line in bursts and bytes per write."""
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
    figures = {}
    for line in output.splitlines():
        if "us per line" in line and "per line" not in figures:
            figures["per line"] = float(line.split(":")[1].split("us")[0])
        if line.startswith("in bursts:"):
            figures["in bursts"] = float(line.split(":")[1].split("us")[0])
            figures["bytes per write"] = float(line.split(",")[1].split("bytes")[0])
    return figures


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
        for name, values in interactive_round(binaries, idle_seconds, round_number).items():
            for figure, value in values.items():
                add(name, figure, value)
        for name, binary in binaries.items():
            add(name, "caller hang-up to exit, session leader (ms)", hang_up_ms(binary, ()))
            add(name, "caller hang-up to exit, plain child (ms)", hang_up_ms(binary, PLAIN_CHILD))
            if name not in PTY_ONLY:
                last_byte, segments = key_to_last_byte_socket(binary)
                add(name, "key to last byte, socket (ms)", last_byte)
                add(name, "key to last byte, standard streams (ms)", key_to_last_byte_standard_streams(binary))
            emit = programs[name][1:] or [binary, "lines"]
            output = per_line_us(emit) if name != "peer" else {}
            if name != "peer":
                add(name, "output, processor per line (us)", output.get("per line", float("nan")))
            if "in bursts" in output:
                add(name, "output in bursts, processor per line (us)", output["in bursts"])
                add(name, "output in bursts, bytes per write", output["bytes per write"])
            if round_number < 5:
                writes, _, calls = trace_first_screen(binary, PROMPT)
                add(name, "write calls to the line, first screen", len(writes))
                add(name, "bytes per write to the line, first screen", sum(writes) / max(len(writes), 1))
                add(name, "system calls, exec to the prompt's last byte", calls)
                if name not in PTY_ONLY:
                    add(name, "TCP segments of the first screen, telnet", segments)
                if name != "floor":
                    add(name, "the same with a sysop terminal", trace_first_screen(binary, PROMPT, True)[2])
            if round_number == 0 and statistics.median(samples[name]["processor while waiting (%)"]) < 50:
                # Not for a build that polls without pause: a hundred of those would swamp the machine.
                per_node = memory_per_node(binary, 100, PROMPT)
                if per_node:
                    add(name, "private memory per node, 100 nodes (KiB)", per_node[0])
                    add(name, "Pss per node, 100 nodes (KiB)", per_node[1])
        print(f"round {round_number + 1} of {rounds} done", file=sys.stderr)

    names = list(programs)
    figures = list(dict.fromkeys(f for n in names for f in samples[n]))
    width = max(len(f) for f in figures)
    header = f"{'median of ' + str(rounds) + ' rounds':<{width}}" + "".join(f"{n:>12}" for n in names)
    ratios = [("door", "floor"), ("door", "baseline"), ("door", "peer")]
    header += "".join(f"{a + '/' + b:>16}" for a, b in ratios if a in names and b in names)
    header += f"{'target':>12}{'met':>6}" if "door" in names and "floor" in names else ""
    print(header)
    unfinished = []
    for figure in figures:
        medians = {}
        for n in names:
            values = samples[n].get(figure, [])
            ended = [v for v in values if v == v]  # a NaN: did not end within 3 s
            medians[n] = statistics.median(ended) if ended else float("nan")
            if len(ended) < len(values):
                unfinished.append(f"{n}: {figure}: {len(values) - len(ended)} runs did not end")
        row = f"{figure:<{width}}" + "".join(f"{medians[n]:>12.3f}" for n in names)
        ratio = {}
        for a, b in ratios:
            if a in names and b in names:
                below = medians[b]
                if b == "floor" and below != below and figure in FLOOR_FIGURE:
                    values = [v for v in samples[b].get(FLOOR_FIGURE[figure], []) if v == v]
                    below = statistics.median(values) if values else below
                ratio[b] = medians[a] / below if below and below == below else float("nan")
                row += f"{ratio[b]:>16.2f}" if ratio[b] == ratio[b] else f"{'-':>16}"
        target = TARGETS.get(figure)
        if target is not None and "floor" in ratio:
            if isinstance(target, tuple):
                met = medians["door"] <= target[1]
                row += f"{'<= ' + str(target[1]):>12}"
            else:
                met = ratio["floor"] <= target
                row += f"{'<= ' + str(target) + 'x':>12}"
            row += f"{'yes' if met else 'no':>6}"
        print(row)
    print("(the traced first screen: medians of the first 5 rounds; the hundred nodes: the first round)")
    for line in unfinished:
        print(line)
    memory_breakdown({name: binaries[name] for name in names if name != "baseline"})


if __name__ == "__main__":
    main()
