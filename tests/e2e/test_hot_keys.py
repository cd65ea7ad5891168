"""The sysop's hot keys at a real terminal (tmux): `tarquell LOCAL` at its
continue prompt."""

import os
import sys
import unittest

from harness import TmuxPane

BINARY = os.environ["TARQUELL_BINARY"]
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
        self.assertEqual(pane.cursor(), cursor)
        self.assertEqual(raised.buffer[23][78].bg, "white")
        pane.send("Down")
        self.assertIsNotNone(pane.wait_until(lambda s: minutes_left(s) in (before - 1, before)),
                             "Down did not take them back")

        pane.send("F10")
        self.assertEqual(pane.status(), 1)
        shown = "\n".join(pane.screen().display)
        self.assertIn("Sysop has requested that you return to DOS", shown)
        self.assertIn("« Closing the Door and Returning to BBS -- Please Wait »", shown)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
