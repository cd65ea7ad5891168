"""Modem lines on a pseudo-terminal, through the tests' preload library
that answers the modem-line requests from a file."""

import os
import sys
import unittest

from harness import Door, config, door_sys, opening_bytes, pass_bytes, render

BINARY = os.environ["TARQUELL_BINARY"]
PRELOAD = os.environ["TARQUELL_MODEM_PRELOAD"]
DTR, RTS, CTS, CAR, DSR = 0x002, 0x004, 0x020, 0x040, 0x100


class ModemLines(unittest.TestCase):
    def start(self, level, lines):
        def write_modem(folder):
            self.modem = os.path.join(folder, "modem")
            self.set_lines(lines)

        env = {"LD_PRELOAD": PRELOAD, "ASAN_OPTIONS": "verify_asan_link_order=0:detect_leaks=0"}
        door = Door(BINARY, {"door.cfg": config(), "DOOR.SYS": door_sys(l15=level)}, before_start=write_modem,
                    env=dict(env, TARQUELL_TEST_MODEM_FILE="modem"))
        self.addCleanup(door.close)
        return door

    def set_lines(self, lines):
        with open(self.modem + ".new", "w") as f:
            f.write(str(lines))
        os.rename(self.modem + ".new", self.modem)

    def lines(self):
        with open(self.modem) as f:
            return int(f.read())

    def test_carrier_lost_at_the_prompt_ends_the_door_and_keeps_dtr(self):
        # DTR starts low: only the door's ending raises it.
        door = self.start("25", CTS | DSR | CAR | RTS)
        door.wait_for_caller(b"] to continue...")
        self.set_lines(CTS | DSR | RTS)
        self.assertEqual(door.finish(seconds=3), 25)  # ends at once, not at the idle time-out
        self.assertTrue(door.caller.endswith(b"] to continue..."))
        self.assertIn("Carrier Dropped - Returning to Home BBS", render(door.sysop, codec="utf-8").display[4])
        self.assertTrue(self.lines() & DTR)

    def test_clear_to_send_held_low_holds_the_output(self):
        door = self.start("20", DSR | CAR | RTS)
        door.pump(1.0)
        self.assertEqual(door.caller, b"")
        self.assertIsNone(door.process.poll())
        self.set_lines(CTS | DSR | CAR | RTS)
        self.assertEqual(door.finish(), 0)
        self.assertEqual(door.caller, opening_bytes() + pass_bytes())
        self.assertTrue(self.lines() & DTR)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
