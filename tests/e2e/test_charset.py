"""The caller's character set with the built door: a UTF-8 caller's screens
against a code page 437 caller's, cell for cell, and TARQUELL_CHARSET=auto
against terminals that answer its probe in each way and one that never does."""

import codecs
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import pyte

from harness import (Door, LineEnd, config, connected_pair, door32_sys, door_sys, handed_down_as, opening_bytes,
                     pass_bytes, refusal_bytes, wait_for_console_socket)

BINARY = os.environ["TARQUELL_BINARY"]
PROBE = b"\r\xe2\xa0\xa0\x1b[6n"
ERASURE = b"\r\x1b[K"
F2, F7, F8 = b"\x1bOQ", b"\x1b[18~", b"\x1b[19~"


class Terminal:
    """A caller's terminal emulator fed with the door's bytes as they come:
    a UTF-8 one, or a BBS terminal program's code page 437 (which clears on a
    form feed, as VT-style terminals do not). Its answers to the cursor
    position request wait in `replies` unless it never answers."""

    def __init__(self, codec, answers=True):
        self.codec = codec
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.Stream(self.screen)
        self.decoder = codecs.getincrementaldecoder(codec)(errors="strict")
        self.replies = []
        if answers:
            self.screen.write_process_input = self.replies.append

    def feed(self, data):
        text = self.decoder.decode(data)
        if self.codec == "cp437":
            text = text.replace("\f", "\x1b[H\x1b[2J")
        self.stream.feed(text)

    def cells(self):
        return [[(cell.data, cell.fg, cell.bg, cell.bold) for cell in (self.screen.buffer[row][column]
                                                                       for column in range(80))]
                for row in range(25)]

    def text(self):
        return "\n".join(self.screen.display)


class CallerTerminal:
    """A door run with its caller's line fed to a Terminal, which answers
    what it is asked."""

    def __init__(self, test, terminal, drop, charset, env=None):
        self.terminal = terminal
        self.door = Door(BINARY, {"door.cfg": config(), "DOOR.SYS": drop},
                         env={"TARQUELL_CHARSET": charset, **(env or {})})
        test.addCleanup(self.door.close)
        self.fed = 0

    def pump(self, seconds=0.02):
        self.door.pump(seconds)
        self.terminal.feed(self.door.caller[self.fed:])
        self.fed = len(self.door.caller)
        for reply in self.terminal.replies:
            self.door.type(reply.encode("ascii"))
        self.terminal.replies.clear()

    def wait_for(self, pattern, seconds=10):
        """Pumps until `pattern` has come among the bytes that arrive from now on."""
        start = len(self.door.caller)
        deadline = time.monotonic() + seconds
        while pattern not in self.door.caller[start:]:
            if time.monotonic() > deadline:
                raise AssertionError(f"never received {pattern!r}; got {self.door.caller[-200:]!r}")
            self.pump()
        self.pump(0.05)

    def finish(self):
        status = self.door.finish()
        self.pump(0)
        return status


class Utf8AgainstCp437(unittest.TestCase):
    """Every screen a refused caller sees (the pager, the refusal, the F2
    record's lines, the chat), as a UTF-8 terminal shows the utf8 door and a
    code page 437 terminal the cp437 door."""

    def tour(self, charset, codec):
        terminal = Terminal(codec)
        run = CallerTerminal(self, terminal, door_sys(l15="25", l21="10"), charset)
        door = run.door
        encoded = lambda text: text.encode(codec)
        screens = []
        run.wait_for(b"onstop? ")
        screens.append(terminal.cells())
        door.type(b"n\r")  # non-stop from here on
        run.wait_for(b"] to continue...")
        screens.append(terminal.cells())
        # e, a rub-out, e again; for the UTF-8 caller a lone lead byte too.
        door.type(encoded("é") + b"\x7f" + encoded("é") + (b"\xc3" if codec == "utf-8" else b""))
        run.wait_for(encoded("é") + b"\x08 \x08" + encoded("é"))
        screens.append(terminal.cells())
        door.press(F2)
        run.wait_for(b"views your user record.")
        screens.append(terminal.cells())
        door.press(b"x")
        run.wait_for(b"will now resume.")
        door.press(F7)
        run.wait_for(b"Sysop CHAT active...")
        # Each character of the chat comes after its writer's colour.
        door.type(b"hi" + encoded("é"))
        run.wait_for(encoded("é"))
        door.press("é\ryo".encode("utf-8"))
        run.wait_for(b"40mo")
        door.type(b" there\r")
        run.wait_for(b"\x1b[0m\r\n")
        door.press(F8)
        run.wait_for(b"Press <ENTER> to continue...\r\n\r\n")
        door.type(b"\r")
        self.assertEqual(run.finish(), 25)
        screens.append(terminal.cells())
        terminal.decoder.decode(b"", final=True)  # nothing cut off at the end
        return screens, door

    def test_every_screen_is_the_same_cell_for_cell(self):
        cp437_screens, _ = self.tour("cp437", "cp437")
        utf8_screens, door = self.tour("utf8", "utf-8")
        names = ["pager", "refusal", "typed", "record", "end"]
        for name, expected, shown in zip(names, cp437_screens, utf8_screens):
            for row in range(25):
                self.assertEqual(shown[row], expected[row], f"{name}, row {row + 1}")
        shown = lambda screen: "\n".join("".join(cell[0] for cell in row).rstrip() for row in screen)
        self.assertIn("Press [ENTER] to continue...é\n", shown(utf8_screens[2]), "one é after the rub-out")
        self.assertIn("hiéé", shown(utf8_screens[-1]), "the caller's and the sysop's é, one each")
        # The sysop's screen shows the same é.
        sysop = pyte.Screen(80, 25)
        pyte.Stream(sysop).feed(door.sysop.decode("utf-8", errors="replace"))
        self.assertIn("hiéé", "\n".join(sysop.display))
        # Every byte of 0x80 and above stands in a valid UTF-8 sequence.
        door.caller.decode("utf-8")

    def test_the_first_screen_clears_a_vt_style_terminal(self):
        terminal = Terminal("utf-8")
        terminal.feed(b"".join(b"BBS line %d\r\n" % n for n in range(30)))
        run = CallerTerminal(self, terminal, door_sys(l15="20"), "utf8")
        self.assertEqual(run.finish(), 0)
        shown = terminal.text()
        self.assertNotIn("BBS line", shown)
        self.assertEqual(terminal.screen.display[0].strip(), "", "row 1, above the door's first line")
        self.assertIn("╔═══", shown)
        self.assertTrue(run.door.caller.startswith(b"\x1b[H\x1b[2J\r\n"))


class Utf8OnATelnetSocket(unittest.TestCase):
    def test_a_telnet_command_inside_a_character_leaves_it_whole(self):
        bbs_end, client = connected_pair()
        self.addCleanup(bbs_end.close)
        caller = LineEnd(client)
        self.addCleanup(caller.close)
        files = {"door.cfg": config(drop_file="DOOR32.SYS"), "DOOR32.SYS": door32_sys("2", "3", level="25")}
        door = Door(BINARY, files, command_prefix=handed_down_as(bbs_end.fileno(), 3), pass_fds=(bbs_end.fileno(),),
                    env={"TARQUELL_CHARSET": "utf8"})
        self.addCleanup(door.close)
        caller.read_until(b"] to continue...")
        caller.send(b"\xc3" + bytes([255, 241]) + b"\xa9")  # IAC NOP between the two bytes of an e
        caller.read_until("continue...é".encode())
        caller.send(b"\r")
        self.assertEqual(door.finish(), 25)
        caller.drain()
        caller.received.decode("utf-8")  # no stray byte


class AutoProbe(unittest.TestCase):
    def test_a_utf8_terminal_reports_column_two_and_gets_utf8(self):
        terminal = Terminal("utf-8")
        run = CallerTerminal(self, terminal, door_sys(l15="25"), "auto")
        run.wait_for(b"] to continue...")
        self.assertTrue(run.door.caller.startswith(PROBE + ERASURE + b"\x1b[H\x1b[2J"))
        self.assertIn("╔═══", terminal.text())
        self.assertNotIn("\u2820", terminal.text(), "the probe is erased")
        run.door.type(b"\r")
        self.assertEqual(run.finish(), 25)
        self.assertNotIn("R", terminal.text().split("continue...")[1].split("\n")[0], "no report as echo")

    def test_other_terminals_get_exactly_the_cp437_bytes_after_the_erasure(self):
        for name, terminal in (("a code page 437 terminal: column 4", Terminal("cp437")),
                               ("a terminal that never answers", Terminal("cp437", answers=False))):
            with self.subTest(name):
                run = CallerTerminal(self, terminal, door_sys(l15="25"), "auto")
                run.wait_for(b"] to continue...")
                run.door.type(b"\r")
                self.assertEqual(run.finish(), 25)
                self.assertEqual(run.door.caller, PROBE + ERASURE + opening_bytes() + refusal_bytes())
                self.assertIn("╔═══", terminal.text())

    def test_without_graphics_no_probe_is_sent(self):
        run = CallerTerminal(self, Terminal("cp437"), door_sys(l15="25", l20="NG"), "auto")
        run.wait_for(b"] to continue...")
        run.door.type(b"\r")
        self.assertEqual(run.finish(), 25)
        self.assertFalse(run.door.caller.startswith(b"\r\xe2"))
        self.assertNotIn(b"\x1b", run.door.caller)

    def test_the_node_list_and_the_record_say_what_was_found(self):
        run_dir = tempfile.mkdtemp(prefix="tarquell-run-")
        self.addCleanup(shutil.rmtree, run_dir, True)
        env = {"TARQUELL_RUN_DIR": os.path.join(run_dir, "run")}
        run = CallerTerminal(self, Terminal("utf-8"), door_sys(l15="25"), "auto", env=env)
        run.wait_for(b"] to continue...")
        self.assertTrue(wait_for_console_socket(env["TARQUELL_RUN_DIR"], run.door.process.pid))
        listed = subprocess.run([BINARY, "--list"], env={**os.environ, **env}, capture_output=True, text=True,
                                timeout=10)
        self.assertEqual(listed.returncode, 0)
        self.assertIn("CHARSET", listed.stdout.splitlines()[0])
        row = next(line for line in listed.stdout.splitlines() if str(run.door.process.pid) in line)
        self.assertTrue(row.endswith(" auto: utf8"), row)

        run.door.press(F2)
        run.door.wait_for_sysop("Character Set".encode())
        run.door.pump(0.2)
        sysop = pyte.Screen(80, 25)
        pyte.Stream(sysop).feed(run.door.sysop.decode("utf-8", errors="replace"))
        self.assertIn("Character Set       : auto: utf8", "\n".join(sysop.display))
        run.door.press(b"x")
        run.door.type(b"\r")
        self.assertEqual(run.finish(), 25)

    def test_another_setting_is_ignored_with_one_line(self):
        errors = tempfile.TemporaryFile()
        self.addCleanup(errors.close)
        door = Door(BINARY, {"door.cfg": config(), "DOOR.SYS": door_sys(l15="20")},
                    env={"TARQUELL_CHARSET": "latin1"}, stderr=errors)
        self.addCleanup(door.close)
        self.assertEqual(door.finish(), 0)
        self.assertEqual(door.caller, opening_bytes() + pass_bytes())
        errors.seek(0)
        self.assertEqual(errors.read(), b"tarquell: TARQUELL_CHARSET=latin1 ignored: not cp437, utf8 or auto\n")


if __name__ == "__main__":
    unittest.main()
