"""Runs the built door with a pseudo-terminal or a socket as the caller's line
and a pseudo-terminal as the sysop's terminal, and renders both sides with a terminal emulator."""

import os
import pty
import select
import shutil
import socket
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


def door32_sys(comm_type, handle, baud="38400", level="20", emulation="1"):
    """A DOOR32.SYS of its 11 CR LF-ended lines."""
    lines = (comm_type, handle, baud, "Home BBS 1.0", "7", "Ann Caller", "Annie", level, "60", emulation, "1")
    return "".join(line + "\r\n" for line in lines)


def cpu_seconds(pid):
    """Processor time, user and system, that a process has used so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def proc_status_kib(pid, field):
    """A kB figure of /proc/PID/status (VmHWM, VmRSS ...); 0 when absent."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def config(check="LEVELS", levels="10\n20\n30\n", bbs="Home BBS", drop_file="DOOR.SYS"):
    return f"{bbs}\nJoe Sysop\nunused\n{drop_file}\nNO\n{check}\n{levels}"


def connected_pair():
    """A TCP connection on the loopback: (the BBS's end for the door, the client's end)."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        client = socket.create_connection(listener.getsockname())
        server, _ = listener.accept()
    return server, client


def handed_down_as(fd, number):
    """A command prefix that starts the door with fd as its descriptor number
    (pass fd in pass_fds), as a BBS hands down the caller's connection."""
    moves = f"{number}<&{fd} {fd}<&-" if fd != number else ""
    return ("/bin/bash", "-c", f'exec "$0" "$@" {moves}')  # dash takes one-digit numbers only


def wait_for_console_socket(run_dir, pid, seconds=10):
    """True once the door's console socket is in run_dir: the door opens it
    at its first wait, just after its first screen went out."""
    path = os.path.join(run_dir, f"{pid}.sock")
    deadline = time.monotonic() + seconds
    while not os.path.exists(path):
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.01)
    return True


class LineEnd:
    """The far end of the caller's line, as the caller's program holds it: a
    socket, or a pseudo-terminal's master side (given as its descriptor)."""

    def __init__(self, end):
        self.end = end
        self.received = b""
        self.closed = False

    def fileno(self):
        return self.end if isinstance(self.end, int) else self.end.fileno()

    def send(self, data):
        if isinstance(self.end, int):
            os.write(self.end, data)
        else:
            self.end.sendall(data)

    def _receive(self):
        """What has arrived; b"" once the door's side has gone."""
        try:
            return os.read(self.end, 65536) if isinstance(self.end, int) else self.end.recv(65536)
        except OSError:  # EIO on a master whose terminal is closed
            return b""

    def read_until(self, pattern, seconds=10):
        deadline = time.monotonic() + seconds
        while pattern not in self.received:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError(f"never received {pattern!r}; got {self.received[-200:]!r}")
            ready, _, _ = select.select([self], [], [], remaining)
            if ready:
                data = self._receive()
                if not data:
                    raise AssertionError(f"line closed before {pattern!r}; got {self.received[-200:]!r}")
                self.received += data

    def drain(self, seconds=0.3):
        """Reads what arrives within `seconds`, or until the door's side has gone."""
        deadline = time.monotonic() + seconds
        while (remaining := deadline - time.monotonic()) > 0:
            ready, _, _ = select.select([self], [], [], remaining)
            if not ready:
                return
            data = self._receive()
            if not data:
                return
            self.received += data

    def close(self):
        if self.closed:
            return
        self.closed = True
        if isinstance(self.end, int):
            os.close(self.end)
        else:
            self.end.close()


def render(data, codec="cp437", rows=25, columns=80):
    screen = pyte.Screen(columns, rows)
    stream = pyte.Stream(screen)
    stream.feed(data.decode(codec, errors="replace"))
    return screen


class Door:
    """One run of the door. The caller's line is a pseudo-terminal named by
    TARQUELL_COM1; the sysop's terminal is another one (or none)."""

    def __init__(self, binary, files, args=("door.cfg",), env=None, sysop_terminal=True, command_prefix=(),
                 before_start=None, pass_fds=(), stderr=None):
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
        for name, value in (env or {}).items():
            if value is None:
                environment.pop(name, None)  # None: not set for the door
            else:
                environment[name] = value
        if sysop_terminal:
            # The test keeps the sysop's end open too, to read its modes afterwards.
            self.sysop_master, self.sysop_slave = pty.openpty()
            self.sysop_modes = termios.tcgetattr(self.sysop_slave)
            streams = dict(stdin=self.sysop_slave, stdout=self.sysop_slave, stderr=self.sysop_slave)
        else:
            self.sysop_master, self.sysop_slave = None, None
            streams = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if stderr is not None:
            streams["stderr"] = stderr
        self.started = time.monotonic()
        self.process = subprocess.Popen(list(command_prefix) + [binary] + list(args), cwd=self.folder,
                                        env=environment, start_new_session=True, pass_fds=pass_fds, **streams)

    def take(self, fd):
        """Reads what is waiting on the caller's line or the sysop's terminal
        (fd) and keeps it; a sysop's terminal that has closed is let go.
        Returns what was read."""
        try:
            data = os.read(fd, 65536)
        except OSError:
            data = b""
        if fd == self.caller_master:
            self.caller += data
        elif data:
            self.sysop += data
        else:
            os.close(self.sysop_master)
            self.sysop_master = None
        return data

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
                is_caller = fd == self.caller_master
                if not self.take(fd) and is_caller:
                    time.sleep(0.01)  # no door on the line yet, or it has gone
            if not ready and self.process.poll() is not None:
                return

    def wait_for(self, side, pattern, seconds=10):
        """Pumps until `pattern` has arrived on side "caller" or "sysop"."""
        deadline = time.monotonic() + seconds
        while pattern not in getattr(self, side) and time.monotonic() < deadline:
            self.pump(0.05)
        received = getattr(self, side)
        if pattern not in received:
            raise AssertionError(f"{side} never received {pattern!r}; got {received[-200:]!r}")

    def wait_for_caller(self, pattern, seconds=10):
        self.wait_for("caller", pattern, seconds)

    def wait_for_sysop(self, pattern, seconds=10):
        self.wait_for("sysop", pattern, seconds)

    def type(self, data):
        os.write(self.caller_master, data)

    def press(self, data):
        """Keys at the sysop's terminal."""
        os.write(self.sysop_master, data)

    def read_sysop_while_running(self, seconds=10, look_every=0.1):
        """Reads the sysop's terminal as a BBS that runs the door on it does:
        it looks every `look_every` seconds and stops reading as soon as the
        door has exited. Returns the exit status."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            time.sleep(look_every)
            if self.process.poll() is not None:
                return self.process.returncode
            while select.select([self.sysop_master], [], [], 0)[0]:
                data = os.read(self.sysop_master, 65536)
                if not data:
                    break
                self.sysop += data
        self.process.kill()
        self.process.wait()
        raise AssertionError("the door did not end")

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


class TmuxPane:
    """A command in a tmux pane of its own (80 x 25 unless told), as a sysop
    runs the door at a terminal; the pane is rendered by a terminal emulator.
    With record_modes the terminal's modes are written to the files `before`
    and `after` around the command, to show that it restored them."""

    def __init__(self, command, env=None, columns=80, rows=25, record_modes=False):
        self.folder = tempfile.mkdtemp(prefix="tarquell-tmux-")
        self.socket = os.path.join(self.folder, "tmux.sock")
        exports = "".join(f"export {name}={value}; " for name, value in (env or {}).items())
        before, after = ("stty -a > before; ", "stty -a > after; ") if record_modes else ("", "")
        script = f"cd {self.folder}; {exports}{before}{command}; echo $? > status; {after}sleep 60"
        self.tmux("new-session", "-d", "-s", "door", "-x", str(columns), "-y", str(rows), "sh", "-c", script)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket, *args], check=True, capture_output=True).stdout

    def send(self, *keys):
        self.tmux("send-keys", "-t", "door", *keys)

    def size(self):
        """(columns, rows) of the pane."""
        columns, rows = self.tmux("display", "-p", "-t", "door", "#{pane_width} #{pane_height}").split()
        return int(columns), int(rows)

    def screen(self):
        columns, rows = self.size()
        captured = self.tmux("capture-pane", "-p", "-e", "-N", "-t", "door").decode("utf-8")
        screen = pyte.Screen(columns, rows)
        # Each row ends in a newline; the last one must not scroll the emulator.
        pyte.Stream(screen).feed(captured.removesuffix("\n").replace("\n", "\r\n"))
        return screen

    def shell_pid(self):
        """The pid of the shell that runs the pane's command."""
        return int(self.tmux("display", "-p", "-t", "door", "#{pane_pid}"))

    def cursor(self):
        """(column, row) of the pane's cursor, from 0."""
        x, y = self.tmux("display-message", "-p", "-t", "door", "#{cursor_x} #{cursor_y}").split()
        return int(x), int(y)

    def wait_until(self, test, seconds=10):
        """The screen once test(screen) holds; None if it never does."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            screen = self.screen()
            if test(screen):
                return screen
            time.sleep(0.05)
        return None

    def file(self, name, seconds=10):
        """The text of a file the pane's script writes, once written; None if never."""
        path = os.path.join(self.folder, name)
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if os.path.exists(path) and os.path.getsize(path) > 0:
                time.sleep(0.05)  # the writer may still be at it
                with open(path) as f:
                    return f.read()
            time.sleep(0.05)
        return None

    def status(self, seconds=10):
        """The command's exit status once it has ended; None if it does not."""
        text = self.file("status", seconds)
        return None if text is None else int(text)

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)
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
            owners[fd].take(fd)
    return True
