"""A hundred nodes at once: a hundred doors, each in its own node folder with
its own pseudo-terminals for the sysop and the caller, all waiting at the
continue prompt together; then every caller answers and every door ends with
its own status."""

import os
import sys
import unittest

from harness import Door, config, door_sys, pump_all

BINARY = os.environ["TARQUELL_BINARY"]
NODES = 100
PROMPT = b"] to continue..."


class HundredNodes(unittest.TestCase):
    def test_a_hundred_refused_callers_wait_together_and_each_leaves_with_its_level(self):
        doors = []
        self.addCleanup(lambda: [door.close() for door in doors])
        # Levels 101 ... 200, none of them allowed: each door's status is its caller's level.
        for node in range(NODES):
            doors.append(Door(BINARY, {"door.cfg": config(), "DOOR.SYS": door_sys(l15=str(101 + node))}))
        self.assertTrue(pump_all(doors, lambda: all(PROMPT in door.caller for door in doors), 30),
                        f"{sum(PROMPT in door.caller for door in doors)} of {NODES} doors reached the prompt")
        self.assertEqual([door.process.poll() for door in doors], [None] * NODES)

        for door in doors:
            door.type(b"\r")
        self.assertTrue(pump_all(doors, lambda: all(door.process.poll() is not None for door in doors), 30),
                        f"{sum(door.process.poll() is None for door in doors)} doors did not end")
        self.assertEqual([door.process.returncode for door in doors], [101 + node for node in range(NODES)])
        # A door on a pseudo-terminal opened by its path exits right after its
        # last write: its last bytes are read after the exit.
        ending = b"] to continue...\r\n\x1b[1;37;40m\r\n"
        pump_all(doors, lambda: all(door.caller.endswith(ending) for door in doors), 10)
        for door in doors:
            self.assertTrue(door.caller.endswith(ending), door.caller[-60:])
            self.assertTrue(door.sysop_terminal_restored())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
