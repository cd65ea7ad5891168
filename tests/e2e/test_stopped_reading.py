"""A refused caller who sends and never reads: the door's output fills the
line and stands still, and after the idle limit the door ends through the
carrier ending with the refused status, on a pseudo-terminal opened by its
path and on a telnet socket handed down. Under faketime, one real second is
a minute for the door."""

import errno
import os
import select
import shutil
import socket
import sys
import time
import unittest

from harness import Door, config, connected_pair, door32_sys, door_sys, handed_down_as

BINARY = os.environ["TARQUELL_BINARY"]
SPEED_UP = ("faketime", "-f", "+0 x60")


def headless(*prefix):
    """A command prefix that keeps the door's standard error in stderr.txt
    of its folder (the door runs without a terminal for the sysop)."""
    return ("/bin/bash", "-c", 'exec "$0" "$@" 2>stderr.txt', *prefix)


def send_until_held(fd, seconds):
    """Sends keys without reading anything back for `seconds`; the door
    echoes them until its output has filled the line."""
    os.set_blocking(fd, False)
    deadline = time.monotonic() + seconds
    sent = 0
    while time.monotonic() < deadline:
        try:
            sent += os.write(fd, b"x" * 4096)
        except OSError as e:
            if e.errno != errno.EAGAIN:
                raise
            select.select([], [fd], [], 0.05)
    return sent


@unittest.skipUnless(shutil.which("faketime"), "needs faketime")
class CallerWhoStopsReading(unittest.TestCase):
    def check_held_then_ended(self, door, caller_fd):
        self.addCleanup(door.close)
        sent = send_until_held(caller_fd, 2)
        self.assertGreater(sent, 0)
        # Nothing is read on the caller's side: the door's echo stands still
        # and five door minutes (five seconds) later the door ends.
        deadline = time.monotonic() + 30
        while door.process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertIsNotNone(door.process.poll(), "the door went on waiting to write")
        self.assertEqual(door.process.returncode, 25)
        self.assertIn(b"tarquell: the caller stopped reading\n", door.file("stderr.txt"))

    def test_on_a_pseudo_terminal_opened_by_its_path(self):
        env = {"ASAN_OPTIONS": "verify_asan_link_order=0:detect_leaks=0"}
        door = Door(BINARY, {"door.cfg": config(), "DOOR.SYS": door_sys(l15="25")}, env=env,
                    sysop_terminal=False, command_prefix=headless(*SPEED_UP))
        self.check_held_then_ended(door, door.caller_master)

    def test_on_a_telnet_socket(self):
        bbs_end, client = connected_pair()
        self.addCleanup(bbs_end.close)
        self.addCleanup(client.close)
        # Small buffers, as a loaded machine may give: the line fills sooner.
        client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        bbs_end.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 4096)
        files = {"door.cfg": config(drop_file="DOOR32.SYS"), "DOOR32.SYS": door32_sys("2", "3", level="25")}
        env = {"ASAN_OPTIONS": "verify_asan_link_order=0:detect_leaks=0"}
        door = Door(BINARY, files, env=env, sysop_terminal=False, pass_fds=(bbs_end.fileno(),),
                    command_prefix=headless(*SPEED_UP, *handed_down_as(bbs_end.fileno(), 3)))
        self.check_held_then_ended(door, client.fileno())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
