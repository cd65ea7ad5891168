"""The built door with a pseudo-terminal as the caller's line."""

import os
import sys
import time
import unittest

from harness import (Door, config, door_sys, opening_bytes, pass_bytes, refusal_bytes, render)

BINARY = os.environ["TARQUELL_BINARY"]


class RemoteSession(unittest.TestCase):
    def run_door(self, files, **kwargs):
        door = Door(BINARY, files, **kwargs)
        self.addCleanup(door.close)
        return door

    def test_passed_caller_receives_the_exact_bytes(self):
        door = self.run_door({"door.cfg": config(), "DOOR.SYS": door_sys(l15="20")})
        self.assertEqual(door.finish(), 0)
        self.assertEqual(door.caller, opening_bytes() + pass_bytes())

    def test_refused_caller_answers_and_leaves_with_the_level(self):
        door = self.run_door({"door.cfg": config(), "DOOR.SYS": door_sys(l15="25")})
        door.wait_for_caller(b"] to continue...")
        door.type(b"\r")
        self.assertEqual(door.finish(), 25)
        self.assertEqual(door.caller, opening_bytes() + refusal_bytes())

        screen = render(door.caller)
        # The emulator takes the form feed for a line feed, so find the boxes' rows.
        rows = [n for n, text in enumerate(screen.display) if text[22:23] in "╔║╚"]
        self.assertEqual(len(rows), 8)
        for row in rows:
            line = screen.buffer[row]
            for column in range(21, 52):
                self.assertEqual((line[column].bg, line[column].bold), ("red", True), (row, column))
            self.assertEqual(line[20].bg, "black")
            self.assertNotEqual(line[52].bg, "red")
        self.assertEqual(screen.display[rows[1]][21:52], " ║       Tarquell v2.0       ║ ")
        self.assertEqual(screen.display[rows[5]][21:52], " ║  Sorry! This door is for  ║ ")
        self.assertEqual(screen.display[rows[6]][21:52], " ║       ADULTS ONLY!        ║ ")

    def test_without_graphics_no_escape_sequence_is_sent(self):
        door = self.run_door({"door.cfg": config(), "DOOR.SYS": door_sys(l15="25", l20="NG")})
        door.wait_for_caller(b"] to continue...")
        door.type(b"ok\r")
        self.assertEqual(door.finish(), 25)
        self.assertNotIn(b"\x1b", door.caller)
        self.assertTrue(door.caller.endswith(b"] to continue...ok\r\n\r\n"))

    def test_the_callers_arrow_and_function_keys_are_not_echoed(self):
        door = self.run_door({"door.cfg": config(), "DOOR.SYS": door_sys(l15="25")})
        door.wait_for_caller(b"] to continue...")
        door.type(b"\x1b[21~o\x1bOQ\x1b[Ak\x1b[1;5D\r")
        self.assertEqual(door.finish(), 25)
        self.assertEqual(door.caller, opening_bytes() + refusal_bytes(b"ok"))
        self.assertIn("Press [ENTER] to continue...ok", "\n".join(render(door.sysop, codec="utf-8").display))

    def test_caller_who_hangs_up_at_the_prompt_ends_the_door_at_once(self):
        door = self.run_door({"door.cfg": config(), "DOOR.SYS": door_sys(l15="25")})
        door.wait_for_caller(b"] to continue...")
        door.pump(0.2)
        door.hang_up()
        self.assertEqual(door.finish(seconds=3), 25)  # ends at once, not at the idle time-out
        screen = render(door.sysop, codec="utf-8")
        # "Home BBS" has 8 characters: the message starts in column (51 - 8) / 2 = 21.
        self.assertEqual(screen.display[4].rstrip(), " " * 20 + "Carrier Dropped - Returning to Home BBS")
        self.assertEqual((screen.buffer[4][20].fg, screen.buffer[4][20].bold), ("red", True))

    def test_caller_on_standard_input_and_output(self):
        # The door's own terminal is the caller's line: the console stays silent.
        door = self.run_door({"door.cfg": config(), "DOOR.SYS": door_sys(l1="COM0:STDIO", l15="25")})
        deadline = time.monotonic() + 10
        while b"] to continue..." not in door.sysop and time.monotonic() < deadline:
            door.pump(0.05)
        os.write(door.sysop_master, b"\r")
        self.assertEqual(door.finish(), 25)
        self.assertEqual(door.sysop, opening_bytes() + refusal_bytes())
        self.assertTrue(door.sysop_terminal_restored())

    def test_bad_lines_end_through_the_error_path(self):
        cases = [
            ("unknown port", {"DOOR.SYS": door_sys(l1="LPT1")}, {}, 64),
            ("descriptor not handed down", {"DOOR.SYS": door_sys(l1="COM9:")}, {}, 64),
            ("speed that is no number", {"DOOR.SYS": door_sys(), "door.cfg": config().replace("\nNO\n", "\nfast\n")},
             {}, 5),
            ("missing device", {"DOOR.SYS": door_sys()}, {"TARQUELL_COM1": "/nonexistent/ttyS9"}, 68),
        ]
        for name, files, env, code in cases:
            with self.subTest(name):
                files = dict({"door.cfg": config()}, **files)
                door = self.run_door(files, env=env)
                self.assertEqual(door.finish(), 1)
                log = door.file("morvasek.err")
                self.assertRegex(log, rb"^Tarquell ERROR %d at line 0 on \d\d-\d\d-\d{4} at \d\d:\d\d:\d\d\r\n$" % code)
                self.assertIn(b"Error  %d in line  0" % code, door.sysop)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
