"""Runs the built door with pseudo-terminals as the caller's line and the
sysop's terminal, and renders both sides with a terminal emulator."""

import os
import pty
import select
import shutil
import subprocess
import tempfile
import termios
import time

import pyte

CRLF = b"\r\n"
BRIGHT_WHITE = b"\x1b[1;37;40m"
BRIGHT_GREEN = b"\x1b[1;32;40m"
WHITE_ON_RED = b"\x1b[0;1;41m"
YELLOW = b"\x1b[1;33;40m"
TOP = b" \xc9" + b"\xcd" * 27 + b"\xbb "
BOTTOM = b" \xc8" + b"\xcd" * 27 + b"\xbc "
LEVEL_MESSAGE = b" " * 22 + b"Checking your Security Level... "


def box(second, third, colours=True):
    out = b""
    for line in (TOP, second, third, BOTTOM):
        if colours:
            out += BRIGHT_WHITE + b" " * 21 + WHITE_ON_RED + line + CRLF
        else:
            out += b" " * 21 + line + CRLF
    return out


def opening_bytes(message=LEVEL_MESSAGE):
    return (b"\f" + CRLF + YELLOW + b" " * 79 + CRLF + CRLF + CRLF
            + box(b" \xba       Tarquell v2.0       \xba ", b" \xba   Access gate for callers \xba ")
            + CRLF + CRLF + BRIGHT_WHITE + message + CRLF)


def pass_bytes():
    return CRLF + CRLF + CRLF + BRIGHT_WHITE + CRLF


def refusal_bytes(answer=b""):
    return (CRLF + CRLF
            + box(b" \xba  Sorry! This door is for  \xba ", b" \xba       ADULTS ONLY!        \xba ")
            + CRLF + CRLF + BRIGHT_WHITE + b"Press [" + BRIGHT_GREEN + b"ENTER" + BRIGHT_WHITE
            + b"] to continue..." + answer + CRLF + BRIGHT_WHITE + CRLF)


def door_sys(**lines):
    """A DOOR.SYS of 52 LF-ended lines; keyword l15="20" sets line 15."""
    fields = {1: "COM1:", 2: "2400", 3: "8", 10: "Ann Caller", 14: "PASSWORD", 15: "20", 19: "60",
              20: "GR", 21: "24", 32: "03/10/75"}
    for key, value in lines.items():
        fields[int(key[1:])] = value
    return "".join(fields.get(n, "") + "\n" for n in range(1, 53))


def config(check="LEVELS", levels="10\n20\n30\n", bbs="Home BBS"):
    return f"{bbs}\nJoe Sysop\nunused\nDOOR.SYS\nNO\n{check}\n{levels}"


def render(data, codec="cp437", rows=25, columns=80):
    screen = pyte.Screen(columns, rows)
    stream = pyte.Stream(screen)
    stream.feed(data.decode(codec, errors="replace"))
    return screen


class Door:
    """One run of the door. The caller's line is a pseudo-terminal named by
    TARQUELL_COM1; the sysop's terminal is another one (or none)."""

    def __init__(self, binary, files, args=("door.cfg",), env=None, sysop_terminal=True, command_prefix=(),
                 before_start=None):
        self.folder = tempfile.mkdtemp(prefix="tarquell-e2e-")
        for name, content in files.items():
            data = content if isinstance(content, bytes) else content.encode("latin-1")
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(data)
        if before_start:
            before_start(self.folder)
        self.caller_master, self.caller_slave = pty.openpty()
        self.caller = b""
        self.sysop = b""
        environment = dict(os.environ)
        environment["TARQUELL_COM1"] = os.ttyname(self.caller_slave)
        environment.update(env or {})
        if sysop_terminal:
            # The test keeps the sysop's end open too, to read its modes afterwards.
            self.sysop_master, self.sysop_slave = pty.openpty()
            self.sysop_modes = termios.tcgetattr(self.sysop_slave)
            streams = dict(stdin=self.sysop_slave, stdout=self.sysop_slave, stderr=self.sysop_slave)
        else:
            self.sysop_master, self.sysop_slave = None, None
            streams = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.started = time.monotonic()
        self.process = subprocess.Popen(list(command_prefix) + [binary] + list(args), cwd=self.folder,
                                        env=environment, start_new_session=True, **streams)

    def pump(self, seconds):
        """Reads both sides for up to `seconds`."""
        deadline = time.monotonic() + seconds
        while True:
            watched = [fd for fd in (self.caller_master, self.sysop_master) if fd is not None]
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not watched:
                return
            ready, _, _ = select.select(watched, [], [], remaining)
            for fd in ready:
                try:
                    data = os.read(fd, 65536)
                except OSError:
                    data = b""
                if fd == self.caller_master:
                    self.caller += data
                    if not data:
                        time.sleep(0.01)  # no door on the line yet, or it has gone
                else:
                    if data:
                        self.sysop += data
                    else:
                        os.close(self.sysop_master)
                        self.sysop_master = None
            if not ready and self.process.poll() is not None:
                return

    def wait_for_caller(self, pattern, seconds=10):
        deadline = time.monotonic() + seconds
        while pattern not in self.caller and time.monotonic() < deadline:
            self.pump(0.05)
        if pattern not in self.caller:
            raise AssertionError(f"caller never received {pattern!r}; got {self.caller[-200:]!r}")

    def type(self, data):
        os.write(self.caller_master, data)

    def hang_up(self):
        os.close(self.caller_master)
        self.caller_master = None

    def finish(self, seconds=10):
        """Waits for the door to end; returns its exit status."""
        deadline = time.monotonic() + seconds
        while self.process.poll() is None and time.monotonic() < deadline:
            self.pump(0.05)
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
            raise AssertionError("the door did not end")
        self.pump(0.2)
        return self.process.returncode

    def sysop_terminal_restored(self):
        return termios.tcgetattr(self.sysop_slave) == self.sysop_modes

    def file(self, name):
        with open(os.path.join(self.folder, name), "rb") as f:
            return f.read()

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for fd in (self.caller_master, self.caller_slave, self.sysop_master, self.sysop_slave):
            if fd is not None:
                try:
                    os.close(fd)
                except OSError:
                    pass
        shutil.rmtree(self.folder, ignore_errors=True)


def pump_all(doors, until, seconds):
    """Reads every door's terminals until until() holds; False on time-out."""
    deadline = time.monotonic() + seconds
    while not until():
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            return False
        owners = {}
        for door in doors:
            for fd in (door.caller_master, door.sysop_master):
                if fd is not None:
                    owners[fd] = door
        ready, _, _ = select.select(list(owners), [], [], min(remaining, 0.1))
        for fd in ready:
            door = owners[fd]
            try:
                data = os.read(fd, 65536)
            except OSError:
                data = b""
            if fd == door.caller_master:
                door.caller += data
            elif data:
                door.sysop += data
            else:
                os.close(door.sysop_master)
                door.sysop_master = None
    return True
