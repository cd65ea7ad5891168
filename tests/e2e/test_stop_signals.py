"""Stop signals against a door that a terminal holds up: a sysop's terminal
that never reads once blocked the door in a write where no signal could end
it, and a second stop signal once ended a passed caller with status 1 and
left the caller's own terminal raw."""

import os
import pty
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest

from harness import Door, config, door_sys, pass_bytes, render

BINARY = os.environ["TARQUELL_BINARY"]
TERMINAL_OWNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "terminal_owner.py")


def read_caller_until(door, pattern, seconds=10):
    """Reads the caller's side only: the sysop's terminal stays unread."""
    deadline = time.monotonic() + seconds
    while pattern not in door.caller and time.monotonic() < deadline:
        os.set_blocking(door.caller_master, False)
        try:
            door.take(door.caller_master)
        finally:
            os.set_blocking(door.caller_master, True)
        time.sleep(0.01)
    if pattern not in door.caller:
        raise AssertionError(f"the caller never received {pattern!r}; got {door.caller[-200:]!r}")


def fresh_terminal_modes():
    """The modes every new pseudo-terminal starts with."""
    master, slave = pty.openpty()
    try:
        return termios.tcgetattr(slave)
    finally:
        os.close(master)
        os.close(slave)


def ended_within(process, seconds):
    """The seconds the process took to end, or None when it did not."""
    started = time.monotonic()
    try:
        process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        return None
    return time.monotonic() - started


class SysopTerminalThatNeverReads(unittest.TestCase):
    def test_a_refused_callers_typing_cannot_hold_the_door_past_sigterm(self):
        door = Door(BINARY, {"door.cfg": config(), "DOOR.SYS": door_sys(l15="25")})
        self.addCleanup(door.close)
        read_caller_until(door, b"] to continue...")
        # 40 KB of keys, each shown on the sysop's screen, which takes none
        # of what the door writes; the caller's side is read meanwhile. The
        # alphabet does not divide the rows, so each scroll changes every cell.
        # A row's worth at a time, each echoed before the next is typed, so
        # that the door shows every scroll of the sysop's screen.
        os.set_blocking(door.caller_master, False)
        typed = b"abcdefghijklmnopqrstuvwxyz" * 1540
        echoed_before = len(door.caller)
        last_progress = time.monotonic()
        sent = 0
        while sent < len(typed) and time.monotonic() - last_progress < 1:
            if len(door.caller) - echoed_before >= sent:
                sent += os.write(door.caller_master, typed[sent:sent + 80])
            try:
                if door.take(door.caller_master):
                    last_progress = time.monotonic()
            except BlockingIOError:
                time.sleep(0.0005)
        os.set_blocking(door.caller_master, True)
        self.assertIsNone(door.process.poll(), "the door ended while the caller typed")
        print(f"\n{self.id()}: {len(door.caller) - echoed_before} bytes echoed to the caller", file=sys.stderr)
        door.type(b"\r")
        door.process.send_signal(signal.SIGTERM)
        took = ended_within(door.process, 5)
        self.assertIsNotNone(took, "SIGTERM did not end the door")
        print(f"\n{self.id()}: ended {took:.2f} s after SIGTERM", file=sys.stderr)
        self.assertEqual(door.process.returncode, 25, "the refused status")
        self.assertTrue(door.sysop_terminal_restored(), "the sysop's terminal modes")
        self.assertTrue(os.get_blocking(door.sysop_slave), "the description shared with the BBS stays blocking")


    def test_once_it_reads_again_it_shows_the_current_screen(self):
        door = Door(BINARY, {"door.cfg": config(), "DOOR.SYS": door_sys(l15="25")})
        self.addCleanup(door.close)
        read_caller_until(door, b"] to continue...")
        # Enough changes to fill the terminal while it reads nothing, then a
        # pause past the stale limit, then one more change.
        typed = (b"abcdefghijklmnopqrstuvwxyz" * 120)[:3000]
        for start in range(0, len(typed), 80):
            door.type(typed[start:start + 80])
            read_caller_until(door, typed[start:start + 80])
            time.sleep(0.01)  # the door shows each row's worth before the next
        time.sleep(1.3)
        door.type(b"END")
        read_caller_until(door, b"END")
        door.pump(1)  # now the sysop's terminal reads everything
        rows = [row.rstrip() for row in render(door.sysop, codec="utf-8").display]
        shown = "\n".join(rows)
        self.assertGreaterEqual(door.sysop.count(b"\x1b[0m\x1b[H"), 2, "the first screen and one whole redraw")
        # The prompt and the answer's echo, wrapped at column 80 on the rows
        # that scroll: the last rows above the status bar end with it.
        echo = "Press [ENTER] to continue..." + (typed + b"END").decode()
        last = max(row for row in range(23) if rows[row])
        self.assertTrue(echo.endswith("".join(rows[last - 5:last + 1])), shown)
        self.assertTrue(all(len(row) == 80 for row in rows[last - 5:last]), shown)
        self.assertEqual(rows[23][1:11], "Ann Caller", shown)


class TwoStopSignalsAfterAPass(unittest.TestCase):
    """A kernel's SIGHUP and the BBS's SIGTERM, one right after the other."""

    def assert_both_signals_keep_the_pass(self, process, caller_master, caller_slave, modes_before, received):
        deadline = time.monotonic() + 10
        while pass_bytes() not in received() and time.monotonic() < deadline:
            time.sleep(0.005)
        self.assertIn(pass_bytes(), received())
        process.send_signal(signal.SIGHUP)
        process.send_signal(signal.SIGTERM)
        self.assertIsNotNone(ended_within(process, 5), "the door did not end")
        self.assertEqual(process.returncode, 0, "the caller had passed")
        self.assertEqual(termios.tcgetattr(caller_slave), modes_before, "the caller's terminal modes")

    def test_on_a_pseudo_terminal_named_as_the_port(self):
        door = Door(BINARY, {"door.cfg": config(), "DOOR.SYS": door_sys(l15="20")})
        self.addCleanup(door.close)
        modes_before = fresh_terminal_modes()  # the door may have changed its line's already

        def received():
            door.pump(0.01)
            return door.caller

        self.assert_both_signals_keep_the_pass(door.process, door.caller_master, door.caller_slave, modes_before,
                                               received)

    def test_on_the_doors_own_terminal(self):
        # As a BBS that runs its doors on the caller's pseudo-terminal.
        folder = tempfile.mkdtemp(prefix="tarquell-e2e-")
        self.addCleanup(shutil.rmtree, folder, True)
        for name, content in (("door.cfg", config()), ("DOOR.SYS", door_sys(l15="20"))):
            with open(os.path.join(folder, name), "w", encoding="latin-1") as f:
                f.write(content)
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        modes_before = termios.tcgetattr(slave)
        environment = dict(os.environ, TARQUELL_COM1="/dev/tty")
        process = subprocess.Popen([sys.executable, TERMINAL_OWNER, "--exec", BINARY, "door.cfg"], cwd=folder,
                                   env=environment, start_new_session=True, stdin=slave, stdout=slave, stderr=slave)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        seen = bytearray()

        def received():
            os.set_blocking(master, False)
            try:
                seen.extend(os.read(master, 65536))
            except (BlockingIOError, OSError):
                pass
            return bytes(seen)

        self.assert_both_signals_keep_the_pass(process, master, slave, modes_before, received)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
