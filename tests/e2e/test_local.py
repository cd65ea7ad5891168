"""`tarquell LOCAL` at a real terminal (tmux), as a sysop would run it."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import pyte

BINARY = os.environ["TARQUELL_BINARY"]


class LocalAtTheTerminal(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tarquell-tmux-")
        self.socket = os.path.join(self.folder, "tmux.sock")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.addCleanup(subprocess.run, ["tmux", "-S", self.socket, "kill-server"], capture_output=True)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket, *args], check=True, capture_output=True).stdout

    def screen(self):
        """The pane rendered by a terminal emulator, colours included."""
        captured = self.tmux("capture-pane", "-p", "-e", "-N", "-t", "door").decode("utf-8")
        screen = pyte.Screen(80, 25)
        # Each row ends in a newline; the last one must not scroll the emulator.
        pyte.Stream(screen).feed(captured.removesuffix("\n").replace("\n", "\r\n"))
        return screen

    def wait_for(self, text, seconds=10):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if text in "\n".join(self.screen().display):
                return
            time.sleep(0.05)
        self.fail(f"{text!r} never appeared:\n" + "\n".join(self.screen().display))

    def wait_for_file(self, name, seconds=10):
        path = os.path.join(self.folder, name)
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if os.path.exists(path) and os.path.getsize(path) > 0:
                time.sleep(0.05)
                with open(path) as f:
                    return f.read()
            time.sleep(0.05)
        self.fail(f"{name} never written")

    def start(self, command):
        script = (f"cd {self.folder}; stty -a > before; {command}; echo $? > status; "
                  "stty -a > after; sleep 60")
        self.tmux("new-session", "-d", "-s", "door", "-x", "80", "-y", "25", "sh", "-c", script)

    def test_local_session_shows_the_whole_door_and_restores_the_terminal(self):
        self.start(f"{BINARY} LOCAL")
        self.wait_for("Press [ENTER] to continue...")
        screen = self.screen()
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

        self.tmux("send-keys", "-t", "door", "Enter")
        self.assertEqual(self.wait_for_file("status").strip(), "1")
        after = self.wait_for_file("after")
        with open(os.path.join(self.folder, "before")) as f:
            self.assertEqual(after, f.read())
        # The last screen stays standing for the sysop to read.
        self.assertIn("ADULTS ONLY!", "\n".join(self.screen().display))

    def test_interrupt_restores_the_terminal(self):
        self.start(f"{BINARY} LOCAL")
        self.wait_for("Press [ENTER] to continue...")
        subprocess.run(["pkill", "-INT", "-f", f"^{BINARY} LOCAL$"], check=True)
        self.assertEqual(self.wait_for_file("status").strip(), "1")
        after = self.wait_for_file("after")
        with open(os.path.join(self.folder, "before")) as f:
            self.assertEqual(after, f.read())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
