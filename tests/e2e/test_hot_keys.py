"""The sysop's hot keys at a real terminal (tmux): `tarquell LOCAL` at its
continue prompt; and the record display, the chat and the shell of a caller
on a pseudo-terminal, both sides rendered."""

import os
import re
import sys
import time
import unittest

from harness import Door, TmuxPane, config, door_sys, opening_bytes, refusal_bytes, render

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
        # The check runs ahead of the held burst: the caller has passed when the key comes.
        self.assertEqual(door.finish(), 0)
        self.assertIn(b"Sysop has requested that you return to ", door.caller)
        self.assertIn("Sysop has requested that you return to Home BBS", "\n".join(render(door.sysop, codec="utf-8").display))
        with open(os.path.join(door.folder, "modem")) as f:
            self.assertTrue(int(f.read()) & DTR)


F2, F7, F8, ALT_D = b"\x1bOQ", b"\x1b[18~", b"\x1b[19~", b"\x1bd"
F2_LINUX_CONSOLE = b"\x1b[[B"
CALLER_COLOUR, SYSOP_COLOUR = b"\x1b[0;1;41m", b"\x1b[1;34;40m"
SHELL_SCRIPT = b"#!/bin/sh\necho ran > ran\necho inside-the-shell\n"


def row_starting(screen, text):
    """The index of the last row that starts with text."""
    rows = [n for n, shown in enumerate(screen.display) if shown.startswith(text)]
    if not rows:
        raise AssertionError(f"no row starts with {text!r}:\n" + "\n".join(screen.display))
    return rows[-1]


def wait_for_count(door, pattern, count, seconds=5):
    """Until the caller has received pattern `count` times."""
    deadline = time.monotonic() + seconds
    while door.caller.count(pattern) < count and time.monotonic() < deadline:
        door.pump(0.05)
    if door.caller.count(pattern) != count:
        raise AssertionError(f"caller received {pattern!r} {door.caller.count(pattern)} times, not {count}")


class HandlersOnACallersLine(unittest.TestCase):
    """A refused caller at the continue prompt while the sysop uses F2, F7
    and Alt-D at the door's own terminal."""

    def start(self, password="PASSWORD", env=None):
        # A long page: no More prompt in the middle of the chat.
        files = {"door.cfg": config(), "DOOR.SYS": door_sys(l15="25", l14=password, l21="99"),
                 "shell.sh": SHELL_SCRIPT}
        door = Door(BINARY, files, env=env,
                    before_start=lambda folder: os.chmod(os.path.join(folder, "shell.sh"), 0o755))
        self.addCleanup(door.close)
        door.wait_for_caller(b"] to continue...")
        door.pump(0.2)
        return door

    def sysop_screen_when(self, door, test, what, seconds=5, since=0):
        deadline = time.monotonic() + seconds
        while True:
            screen = render(door.sysop[since:], codec="utf-8")
            if test(screen):
                return screen
            if time.monotonic() > deadline:
                self.fail(f"{what} never shown to the sysop:\n" + "\n".join(screen.display))
            door.pump(0.05)

    def end_at_the_prompt(self, door):
        door.type(b"\r")
        self.assertEqual(door.finish(), 25)

    def test_f2_tells_the_caller_and_shows_the_password_as_asterisks(self):
        door = self.start(password="SECRET7")
        please_wait = b"Please wait while Joe Sysop views your user record.\r"
        finished = b"\aSysop is finished.  The Tarquell will now resume.\r\n"
        for times, (terminal, key) in enumerate((("xterm", F2), ("Linux console", F2_LINUX_CONSOLE)), start=1):
            shown_before = len(door.sysop)
            door.press(key)
            wait_for_count(door, please_wait, times)
            # The display draws every row in place: its bytes alone show it.
            screen = self.sysop_screen_when(door, lambda s: "[Press any Key]" in "\n".join(s.display),
                                            f"the record ({terminal})", since=shown_before)
            self.assertEqual(screen.display[row_starting(screen, "   Users Password")].rstrip(),
                             "   Users Password      : *******", terminal)
            door.press(b"q")
            wait_for_count(door, finished, times)
        self.sysop_screen_when(door, lambda s: s.display[0].startswith("Tarquell has sucessfully resumed."),
                               "the resume line")
        self.end_at_the_prompt(door)
        for side, data in (("caller", door.caller), ("sysop", door.sysop)):
            self.assertNotIn(b"SECRET", data, side)

    def test_chat_on_both_sides_with_colours_wrap_and_rub_outs(self):
        door = self.start()
        door.press(F7)
        door.wait_for_caller(b"Sysop CHAT active...\r\n\r\n")
        self.sysop_screen_when(door, lambda s: "Sysop, press F8 to exit." in "\n".join(s.display), "the F8 line")
        self.assertNotIn(b"press F8", door.caller)

        door.type(b"hi")
        door.wait_for_caller(CALLER_COLOUR + b"i")
        door.press(b"yoz")
        door.wait_for_caller(SYSOP_COLOUR + b"z")
        door.type(b"\x7f")  # Backspace as terminal programs send it, from each side
        door.press(b"\x7f")
        door.wait_for_caller(b"z\b \b\b \b")
        # An 11-letter word whose last letter lands on column 72 moves to the
        # next line; a 12-letter one ending there stays, and the line breaks.
        door.type(b"\r" + b"x" * 60 + b" abcdefghijk")
        door.wait_for_caller(b"\x1b[0m\r\n" + CALLER_COLOUR + b"abcdefghijk")
        door.type(b"\r" + b"w" * 59 + b" abcdefghijkl")
        door.wait_for_caller(b"l\x1b[0m\r\n")

        caller_screen = render(door.caller, rows=50)
        sysop_screen = self.sysop_screen_when(door, lambda s: "w" * 59 + " abcdefghijkl" in "\n".join(s.display),
                                              "the 12-letter word")
        for side, screen in (("caller", caller_screen), ("sysop", sysop_screen)):
            first = row_starting(screen, "hiy")
            rows = [screen.display[first + n].rstrip() for n in range(5)]
            self.assertEqual(rows, ["hiy", "x" * 60, "abcdefghijk", "w" * 59 + " abcdefghijkl", ""], side)
            caller_key, sysop_key = screen.buffer[first][0], screen.buffer[first][2]
            self.assertEqual((caller_key.bg, caller_key.bold), ("red", True), side)
            self.assertIn(caller_key.fg, ("default", "white"), side)
            self.assertEqual((sysop_key.fg, sysop_key.bg, sysop_key.bold), ("blue", "black", True), side)
            wrapped = screen.buffer[first + 2][0]
            self.assertEqual(wrapped.bg, "red", f"{side}: the carried word keeps the caller's colour")

        door.press(F8)
        closing = b"Sysop CHAT Deactivated.  Press <ENTER> to continue..."
        door.wait_for_caller(closing)
        self.sysop_screen_when(door, lambda s: closing.decode() in "\n".join(s.display), "the closing")
        self.end_at_the_prompt(door)

    def test_alt_d_runs_the_shell_at_the_sysops_terminal_and_the_caller_sees_only_the_two_messages(self):
        door = self.start(env={"TARQUELL_SHELL_KEY": "1", "COMSPEC": "./shell.sh"})
        before = len(door.caller)
        door.press(ALT_D)
        returned = b"Sysop has returned from DOS, You may now resume..."
        door.wait_for_caller(returned)
        door.wait_for_sysop(b"inside-the-shell")
        self.assertEqual(door.file("ran"), b"ran\n")
        sent = door.caller[before:]
        dropped = b"Sysop has dropped to DOS.  Please wait..."
        self.assertIn(dropped, sent)
        between = sent[sent.index(dropped) + len(dropped):sent.index(returned)]
        self.assertEqual(re.sub(rb"\x1b\[[0-9;]*m|[\r\n ]", b"", between), b"", between)
        self.assertNotIn(b"inside-the-shell", door.caller)
        self.sysop_screen_when(door, lambda s: any(row.startswith(returned.decode()) for row in s.display),
                               "the return message")
        self.end_at_the_prompt(door)

    def test_alt_d_is_an_ordinary_key_without_the_shell_key_setting(self):
        door = self.start(env={"TARQUELL_SHELL_KEY": None, "COMSPEC": "./shell.sh"})
        door.press(ALT_D)
        door.pump(0.5)
        door.press(b"\r")  # the prompt still answers, with nothing typed
        self.assertEqual(door.finish(), 25)
        self.assertEqual(door.caller, opening_bytes() + refusal_bytes())
        self.assertFalse(os.path.exists(os.path.join(door.folder, "ran")))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
