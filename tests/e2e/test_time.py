"""The caller's time limit, seen on the caller's terminal, with the door's
clock running sixty times fast."""

import os
import shutil
import sys
import time
import unittest

from harness import Door, config, door_sys, render

BINARY = os.environ["TARQUELL_BINARY"]


@unittest.skipUnless(shutil.which("faketime"), "needs faketime")
class TimeLimitOnTheLine(unittest.TestCase):
    def test_warnings_then_expiry(self):
        # Four minutes left means the door ends 180 s after entry; a page of
        # two lines stops the door often enough for the caller to answer at
        # chosen moments. One real second is one minute for the door.
        files = {"door.cfg": config(), "DOOR.SYS": door_sys(l15="25", l19="4", l21="4")}
        env = {"ASAN_OPTIONS": "verify_asan_link_order=0:detect_leaks=0"}
        door = Door(BINARY, files, env=env, command_prefix=("faketime", "-f", "@2026-12-22 23:58:00 x60"))
        self.addCleanup(door.close)
        for answer_at in (0.5, 1.5, 2.5, 3.5):
            prompts = door.caller.count(b"More: (")
            deadline = door.started + answer_at
            while time.monotonic() < deadline or door.caller.count(b"More: (") == prompts:
                door.pump(0.02)
                if door.process.poll() is not None:
                    break
            door.type(b"\r")
        self.assertEqual(door.finish(), 1)

        for minutes in (2, 1, 0):
            self.assertIn(b"** You have %d minutes remaining! **\n\x07\r\n" % minutes, door.caller)
        self.assertTrue(door.caller.endswith(b"\x1b[0;1;41mTIME LIMIT EXCEEDED!\r"), door.caller[-80:])
        shown = "\n".join(render(door.caller).display)
        for text in ("** You have 2 minutes remaining! **", "** You have 1 minutes remaining! **",
                     "** You have 0 minutes remaining! **", "TIME LIMIT EXCEEDED!"):
            self.assertIn(text, shown)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
