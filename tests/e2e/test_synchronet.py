"""The door as Synchronet runs it (SBBSNODE and SBBSNNUM in every native
program's environment): with Socket I/O on one end of a relay that carries
the caller's bytes without telnet, and with Standard I/O on a
pseudo-terminal, where its DOOR32.SYS says comm type 0."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from harness import (Door, LineEnd, config, connected_pair, door32_sys, handed_down_as, opening_bytes, pass_bytes,
                     refusal_bytes, wait_for_console_socket)

BINARY = os.environ["TARQUELL_BINARY"]
NODE = {"SBBSNODE": "/sbbs/node1/", "SBBSNNUM": "1"}
PROMPT = b"] to continue..."
IAC, DO, WILL, SGA = 255, 253, 251, 3


class SocketIo(unittest.TestCase):
    def run_door(self, level, env):
        bbs_end, client = connected_pair()
        self.addCleanup(bbs_end.close)
        caller = LineEnd(client)
        self.addCleanup(caller.close)
        files = {"door.cfg": config(drop_file="DOOR32.SYS"), "DOOR32.SYS": door32_sys("2", "3", level=level)}
        door = Door(BINARY, files, env=env, command_prefix=handed_down_as(bbs_end.fileno(), 3),
                    pass_fds=(bbs_end.fileno(),))
        self.addCleanup(door.close)
        return door, caller

    def test_a_lone_255_and_enter_end_the_prompt_and_nothing_is_framed(self):
        # Synchronet has taken telnet off already: the caller's 255 comes
        # alone, and what looks like a command is the caller's bytes too.
        for keys in (bytes([IAC]), bytes([IAC, DO])):
            with self.subTest(keys=keys):
                door, caller = self.run_door("25", NODE)
                caller.read_until(PROMPT)
                caller.send(keys + b"\r")
                self.assertEqual(door.finish(), 25)
                caller.drain()
                self.assertEqual(caller.received, opening_bytes() + refusal_bytes(keys))

    def test_telnet_on_speaks_telnet_under_synchronet_too(self):
        door, caller = self.run_door("25", {**NODE, "TARQUELL_TELNET": "on"})
        caller.read_until(PROMPT)
        caller.send(bytes([IAC, WILL, SGA, IAC, IAC]) + b"\r\x00")
        self.assertEqual(door.finish(), 25)
        caller.drain()
        self.assertEqual(caller.received, opening_bytes() + refusal_bytes(bytes([IAC, IAC])))

    def test_telnet_off_and_an_unknown_setting(self):
        # Off without Synchronet; an unknown value is ignored with a line on
        # standard error, and the rule of the environment holds.
        for env, answer, sent, stderr_line in (
                ({"TARQUELL_TELNET": "off"}, b"\xff\r", b"\xff", b""),
                ({"TARQUELL_TELNET": "yes"}, b"\xff\xff\r\x00", b"\xff\xff",
                 b"tarquell: TARQUELL_TELNET=yes ignored: not on or off\n")):
            with self.subTest(env=env):
                with tempfile.TemporaryFile() as errors:
                    bbs_end, client = connected_pair()
                    self.addCleanup(bbs_end.close)
                    caller = LineEnd(client)
                    self.addCleanup(caller.close)
                    files = {"door.cfg": config(drop_file="DOOR32.SYS"), "DOOR32.SYS": door32_sys("2", "3", level="25")}
                    door = Door(BINARY, files, env=env, command_prefix=handed_down_as(bbs_end.fileno(), 3),
                                pass_fds=(bbs_end.fileno(),), stderr=errors)
                    self.addCleanup(door.close)
                    caller.read_until(PROMPT)
                    caller.send(answer)
                    self.assertEqual(door.finish(), 25)
                    caller.drain()
                    self.assertEqual(caller.received, opening_bytes() + refusal_bytes(sent))
                    errors.seek(0)
                    self.assertEqual(errors.read(), stderr_line)

    def test_a_passed_caller_and_the_node_list(self):
        parent = tempfile.mkdtemp(prefix="tarquell-run-")
        self.addCleanup(shutil.rmtree, parent, True)
        env = {**NODE, "TARQUELL_RUN_DIR": os.path.join(parent, "run")}
        door, caller = self.run_door("20", env)
        self.assertEqual(door.finish(), 0)
        caller.drain()
        self.assertEqual(caller.received, opening_bytes() + pass_bytes())

        door, caller = self.run_door("25", env)
        caller.read_until(PROMPT)
        self.assertTrue(wait_for_console_socket(env["TARQUELL_RUN_DIR"], door.process.pid))
        listed = subprocess.run([BINARY, "--list"], env={**os.environ, **env}, capture_output=True, text=True,
                                timeout=10)
        row = next(line for line in listed.stdout.splitlines() if str(door.process.pid) in line)
        self.assertIn("plain socket (no telnet)", row)
        caller.send(b"\r")
        self.assertEqual(door.finish(), 25)


def minutes_listed(env, pid):
    """The minutes left that tarquell --list shows for the door of pid."""
    listed = subprocess.run([BINARY, "--list"], env={**os.environ, **env}, capture_output=True, text=True, timeout=10)
    row = next(line for line in listed.stdout.splitlines() if str(pid) in line)
    return int(re.search(r"Ann Caller\s+\d+\s+(-?\d+)", row).group(1))


class StandardIo(unittest.TestCase):
    """Synchronet's Standard I/O: the door's standard streams are the
    caller's pseudo-terminal, and DOOR32.SYS says comm type 0."""

    def start(self, level):
        parent = tempfile.mkdtemp(prefix="tarquell-run-")
        self.addCleanup(shutil.rmtree, parent, True)
        env = {**NODE, "TARQUELL_RUN_DIR": os.path.join(parent, "run")}
        files = {"door.cfg": config(drop_file="DOOR32.SYS"), "DOOR32.SYS": door32_sys("0", "0", level=level)}
        door = Door(BINARY, files, env=env)
        self.addCleanup(door.close)
        return door, env

    def test_the_callers_keys_are_no_sysop_keys(self):
        door, env = self.start("25")
        door.wait_for_sysop(PROMPT)
        self.assertTrue(wait_for_console_socket(env["TARQUELL_RUN_DIR"], door.process.pid))
        before = minutes_listed(env, door.process.pid)
        door.press(b"\x1b[A")  # Up: five minutes more, for a sysop
        door.press(b"\x1b[21~")  # F10: back to the BBS, for a sysop
        door.press(b"\x1bOQ")  # F2: the caller's record, for a sysop
        door.pump(0.5)
        self.assertIsNone(door.process.poll(), "F10's sequence ended the door")
        # The clock may pass a minute meanwhile; Up would add five.
        self.assertIn(minutes_listed(env, door.process.pid), (before, before - 1))
        door.press(b"\r")
        self.assertEqual(door.read_sysop_while_running(), 25)
        self.assertEqual(door.sysop, opening_bytes() + refusal_bytes())

    def test_a_passed_caller(self):
        door, _ = self.start("20")
        self.assertEqual(door.read_sysop_while_running(), 0)
        self.assertEqual(door.sysop, opening_bytes() + pass_bytes())

    def test_without_synchronets_variables_comm_type_0_stays_local(self):
        files = {"door.cfg": config(drop_file="DOOR32.SYS"), "DOOR32.SYS": door32_sys("0", "0", level="25")}
        door = Door(BINARY, files, env={"SBBSNODE": "/sbbs/node1/", "SBBSNNUM": None})
        self.addCleanup(door.close)
        door.wait_for_sysop(b"continue...")
        # The local screen, status bar and all, on the door's terminal.
        self.assertIn(b"Ann Caller", door.sysop)
        self.assertIn(b"[F10]=Return to BBS", door.sysop)
        door.press(b"\r")
        self.assertEqual(door.finish(), 25)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
