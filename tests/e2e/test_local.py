"""`tarquell LOCAL` at a real terminal (tmux), as a sysop would run it."""

import os
import subprocess
import sys
import unittest

from harness import TmuxPane

BINARY = os.environ["TARQUELL_BINARY"]
PROMPT = "Press [ENTER] to continue..."


class LocalAtTheTerminal(unittest.TestCase):
    def start(self):
        pane = TmuxPane(f"{BINARY} LOCAL", record_modes=True)
        self.addCleanup(pane.close)
        shown = pane.wait_until(lambda screen: PROMPT in "\n".join(screen.display))
        self.assertIsNotNone(shown, "no prompt:\n" + "\n".join(pane.screen().display))
        return pane, shown

    def assert_modes_restored(self, pane):
        after = pane.file("after")
        self.assertIsNotNone(after, "the script never ran on after the door")
        self.assertEqual(after, pane.file("before"))

    def test_local_session_shows_the_whole_door_and_restores_the_terminal(self):
        pane, screen = self.start()
        bar = screen.display[23]
        self.assertEqual(bar[1:6], "SysOp")
        self.assertEqual(bar[32:44], "Tarquell 2.0")
        self.assertEqual(bar[59:66], "(Local)")
        self.assertIn(bar[75:79], (" 998", " 997"))
        self.assertEqual(screen.display[24].rstrip(),
                         " [Alt-D]=Drop to DOS   [F10]=Return to BBS      [F7]=Chat On  [F2]=User's Stats")
        for row in (23, 24):
            for column in (0, 40, 79):
                cell = screen.buffer[row][column]
                self.assertEqual((cell.fg, cell.bg), ("blue", "white"), (row, column))
        self.assertEqual(screen.display[3][21:52], " ║       Tarquell v2.0       ║ ")
        self.assertEqual((screen.buffer[3][21].fg, screen.buffer[3][21].bg), ("white", "red"))
        self.assertEqual(screen.display[8].strip(), "Checking your Security Level...")
        self.assertEqual(screen.display[13][21:52], " ║       ADULTS ONLY!        ║ ")
        self.assertEqual(screen.buffer[17][7].fg, "green")

        pane.send("Enter")
        self.assertEqual(pane.status(), 1)
        self.assert_modes_restored(pane)
        # The last screen stays standing for the sysop to read.
        self.assertIn("ADULTS ONLY!", "\n".join(pane.screen().display))

    def test_interrupt_restores_the_terminal(self):
        pane, _ = self.start()
        # Only this pane's door: another door on the machine may run the same binary.
        subprocess.run(["pkill", "-INT", "-P", str(pane.shell_pid()), "-f", f"^{BINARY} LOCAL$"], check=True)
        self.assertEqual(pane.status(), 1)
        self.assert_modes_restored(pane)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
