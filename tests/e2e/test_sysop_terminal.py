"""The sysop's terminal: of any size, resized while the door runs, and going
away under the door."""

import os
import sys
import time
import unittest

from harness import Door, TmuxPane, config, door_sys, refusal_bytes, cpu_seconds

BINARY = os.environ["TARQUELL_BINARY"]
TERMINAL_OWNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "terminal_owner.py")
KEY_HELP = " [Alt-D]=Drop to DOS   [F10]=Return to BBS      [F7]=Chat On  [F2]=User's Stats "
BOX_BOTTOM = " ╚" + "═" * 27 + "╝ "


class TerminalOfAnySize(unittest.TestCase):
    """A terminal smaller than the screen once showed it wrapped and scrolled."""

    def wait_until(self, pane, shown, what):
        screen = pane.wait_until(lambda screen: shown(screen.display))
        self.assertIsNotNone(screen, f"{what} never shown:\n" + "\n".join(pane.screen().display))
        return screen

    def test_small_terminal_shows_the_bottom_rows_cut_and_a_resize_redraws(self):
        pane = TmuxPane(f"{BINARY} LOCAL", columns=60, rows=20)
        self.addCleanup(pane.close)

        # 20 rows show the screen's rows 6 to 25, each cut at column 60.
        screen = self.wait_until(pane, lambda rows: rows[12].startswith("Press [ENTER] to continue..."),
                                 "the prompt on row 13")
        rows = screen.display
        self.assertEqual(rows[0][21:52], BOX_BOTTOM)
        self.assertEqual(rows[8][21:52], " ║       ADULTS ONLY!        ║ ")
        self.assertEqual(rows[18][1:6], "SysOp")
        self.assertEqual(rows[18][32:44], "Tarquell 2.0")
        self.assertEqual(rows[19], KEY_HELP[:60])
        for row, column in ((18, 0), (18, 59), (19, 59)):
            cell = screen.buffer[row][column]
            self.assertEqual((cell.fg, cell.bg), ("blue", "white"), (row, column))
        self.assertEqual(pane.tmux("display", "-p", "-t", "door", "#{history_size}").strip(), b"0",
                         "nothing scrolled off the terminal")

        pane.tmux("resize-window", "-t", "door", "-x", "100", "-y", "30")
        screen = self.wait_until(pane, lambda rows: rows[23][1:6] == "SysOp", "the status bar on row 24")
        rows = screen.display
        self.assertEqual(rows[3][21:52], " ║       Tarquell v2.0       ║ ")
        self.assertEqual(rows[5][21:52], BOX_BOTTOM)
        self.assertTrue(rows[17].startswith("Press [ENTER] to continue..."))
        self.assertEqual(rows[23][59:66], "(Local)")
        self.assertEqual(rows[24][:80], KEY_HELP)
        self.assertEqual([row[80:].strip() for row in rows], [""] * 30, "nothing right of the screen")
        self.assertEqual([row.strip() for row in rows[25:]], [""] * 5, "nothing below the screen")

        pane.send("Enter")
        self.assertEqual(pane.status(), 1)


def door_of(owner):
    """The door process, the one child of the terminal's owner."""
    with open(f"/proc/{owner.pid}/task/{owner.pid}/children") as f:
        children = f.read().split()
    return int(children[0]) if children else None


def process_state(pid):
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0]


class SysopTerminalGoingAway(unittest.TestCase):
    """The door, a plain child of the process owning the sysop's terminal,
    once spun at a full core when that terminal was closed, and never ended."""

    def start(self, files, args=("door.cfg",), owner_args=()):
        door = Door(BINARY, files, args=args, command_prefix=(sys.executable, TERMINAL_OWNER, *owner_args))
        self.addCleanup(door.close)
        return door

    def close_sysop_terminal(self, door):
        os.close(door.sysop_master)
        door.sysop_master = None

    def assert_asleep(self, pid):
        """A waiting door sleeps in poll; a spinning one is always runnable.
        Its processor time over the looks is reported, never asserted."""
        before = cpu_seconds(pid)
        looks = []
        for _ in range(20):
            looks.append(process_state(pid))
            time.sleep(0.05)
        print(f"\n{self.id()}: {cpu_seconds(pid) - before:.2f} s of processor in 1 s", file=sys.stderr)
        self.assertGreaterEqual(looks.count("S"), 15, "".join(looks))

    def test_remote_caller_is_served_to_the_end(self):
        door = self.start({"door.cfg": config(), "DOOR.SYS": door_sys(l15="25")})
        door.wait_for_caller(b"] to continue...")
        door_pid = door_of(door.process)
        self.assertIsNotNone(door_pid)
        self.close_sysop_terminal(door)
        door.pump(0.5)
        self.assertIsNone(door.process.poll(), "the door ended with the sysop's terminal")
        self.assert_asleep(door_pid)
        self.assertIsNone(door.process.poll())

        before = len(door.caller)
        door.type(b"ok\r")
        self.assertEqual(door.finish(), 25)
        self.assertTrue(door.caller[before:].startswith(b"ok\r\n"), door.caller[before:])
        self.assertTrue(door.caller.endswith(refusal_bytes(b"ok")), door.caller[-200:])

    def test_local_session_ends_through_the_carrier_ending(self):
        door = self.start({}, args=("LOCAL",))
        deadline = time.monotonic() + 10
        while b"continue..." not in door.sysop and time.monotonic() < deadline:
            door.pump(0.05)
        self.assertIn(b"continue...", door.sysop)
        self.close_sysop_terminal(door)
        self.assertEqual(door.finish(seconds=3), 1)

    def test_with_a_hang_up_signal_the_door_ends(self):
        # The door leads the session whose terminal it is, as under a login:
        # the kernel sends it SIGHUP when the terminal goes.
        door = self.start({"door.cfg": config(), "DOOR.SYS": door_sys(l15="25")}, owner_args=("--exec",))
        door.wait_for_caller(b"] to continue...")
        self.close_sysop_terminal(door)
        self.assertEqual(door.finish(seconds=3), 25, "refused before the ending")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
