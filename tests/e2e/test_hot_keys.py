"""The sysop's hot keys at a real terminal (tmux): `tarquell LOCAL` at its
continue prompt."""

import os
import sys
import unittest

from harness import Door, TmuxPane, config, door_sys, render

BINARY = os.environ["TARQUELL_BINARY"]
PRELOAD = os.environ["TARQUELL_MODEM_PRELOAD"]
DTR, RTS, CTS, CAR, DSR = 0x002, 0x004, 0x020, 0x040, 0x100
PROMPT = "Press [ENTER] to continue..."


def minutes_left(screen):
    return int(screen.display[23][75:80])


class HotKeysAtTheTerminal(unittest.TestCase):
    def start(self):
        pane = TmuxPane(f"{BINARY} LOCAL")
        self.addCleanup(pane.close)
        self.assertIsNotNone(pane.wait_until(lambda s: PROMPT in "\n".join(s.display)), "no prompt")
        return pane

    def test_up_and_down_change_the_minutes_left_at_once_and_f10_ends_with_status_1(self):
        pane = self.start()
        before = minutes_left(pane.screen())
        cursor = pane.cursor()
        pane.send("Up")
        # The figure may also have passed a minute since the bar was drawn.
        raised = pane.wait_until(lambda s: minutes_left(s) in (before + 4, before + 5))
        self.assertIsNotNone(raised, "Up did not add five minutes")
        # The cursor goes back to the prompt once the bar is drawn.
        self.assertIsNotNone(pane.wait_until(lambda s: pane.cursor() == cursor), "the cursor left the prompt")
        self.assertEqual(raised.buffer[23][78].bg, "white")
        pane.send("Down")
        self.assertIsNotNone(pane.wait_until(lambda s: minutes_left(s) in (before - 1, before)),
                             "Down did not take them back")

        pane.send("F10")
        self.assertEqual(pane.status(), 1)
        shown = "\n".join(pane.screen().display)
        self.assertIn("Sysop has requested that you return to DOS", shown)
        self.assertIn("« Closing the Door and Returning to BBS -- Please Wait »", shown)


class ReturnKeyOnAHeldLine(unittest.TestCase):
    def test_f10_ends_a_door_whose_modem_holds_clear_to_send_low(self):
        def write_modem(folder):
            with open(os.path.join(folder, "modem"), "w") as f:
                f.write(str(DSR | CAR | RTS))

        door = Door(BINARY, {"door.cfg": config(), "DOOR.SYS": door_sys(l15="20")}, before_start=write_modem,
                    env={"LD_PRELOAD": PRELOAD, "TARQUELL_TEST_MODEM_FILE": "modem",
                         "ASAN_OPTIONS": "verify_asan_link_order=0:detect_leaks=0"})
        self.addCleanup(door.close)
        door.pump(0.5)
        door.type(b"abc")  # caller bytes left unread while the door waits
        door.pump(0.3)
        self.assertEqual(door.caller, b"")
        self.assertIsNone(door.process.poll())
        os.write(door.sysop_master, b"\x1b[21~")
        self.assertEqual(door.finish(), 1)
        self.assertIn(b"Sysop has requested that you return to ", door.caller)
        self.assertIn("Sysop has requested that you return to Home BBS", "\n".join(render(door.sysop, codec="utf-8").display))
        with open(os.path.join(door.folder, "modem")) as f:
            self.assertTrue(int(f.read()) & DTR)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
