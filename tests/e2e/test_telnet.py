"""The built door with the caller's connection handed down by the BBS: a
telnet socket named by DOOR.SYS line 1 "COM5:" or by a DOOR32.SYS, a
pseudo-terminal named by a DOOR32.SYS; and a BBS's own line-1 forms on a
pseudo-terminal."""

import os
import pty
import signal
import socket
import sys
import time
import unittest
import zlib

from harness import (Door, LineEnd, config, connected_pair, door32_sys, door_sys, handed_down_as,
                     opening_bytes, pass_bytes, proc_status_kib, refusal_bytes)

BINARY = os.environ["TARQUELL_BINARY"]
IAC, DO, WILL, SB, SE, DM = 255, 253, 251, 250, 240, 242
ECHO, SGA, NAWS, COMPRESS2 = 1, 3, 31, 86
# What a telnet client sends at a prompt; the NAWS subnegotiation comes in two pieces.
NEGOTIATION = (bytes([IAC, DO, ECHO, IAC, DO, SGA, IAC, WILL, NAWS, IAC, SB, NAWS, 0]),
               bytes([80, 0, 24, IAC, SE]))
RUB_OUT_ECHO = b"\x08 \x08"


def socket_line():
    """(the BBS's end, the caller's end) of a telnet connection."""
    server, client = connected_pair()
    return server, LineEnd(client)


def terminal_line():
    """(the BBS's end, the caller's end) of a pseudo-terminal."""
    master, slave = pty.openpty()
    return os.fdopen(slave, "r+b", buffering=0), LineEnd(master)


# How the BBS hands the caller's connection down: the connection, the
# descriptor number the door gets it as, the drop file's name and text.
HANDED_DOWN = [
    ("DOOR.SYS COM5: socket", socket_line, 5, "DOOR.SYS", door_sys(l1="COM5:", l2="38400", l15="25")),
    ("DOOR32.SYS telnet, baud 0", socket_line, 3, "DOOR32.SYS", door32_sys("2", "3", baud="0", level="25")),
    ("DOOR32.SYS serial on a pty", terminal_line, 3, "door32.sys", door32_sys("1", "3", level="25")),
]


def socket_options(sock):
    """(TCP_NODELAY, SO_OOBINLINE) of a socket, each as on or off."""
    return (bool(sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY)),
            bool(sock.getsockopt(socket.SOL_SOCKET, socket.SO_OOBINLINE)))


class DoorOnLine(unittest.TestCase):
    def run_door(self, make_line, number, drop_name, drop_text):
        """The door on the line; the BBS's end stays open with the test, as the
        BBS keeps its copy."""
        bbs_end, caller = make_line()
        self.addCleanup(bbs_end.close)
        self.addCleanup(caller.close)
        files = {"door.cfg": config(drop_file=drop_name), drop_name: drop_text}
        # Telnet as the default has it, whatever the environment says.
        door = Door(BINARY, files, command_prefix=handed_down_as(bbs_end.fileno(), number),
                    pass_fds=(bbs_end.fileno(),), env={"SBBSNODE": None, "TARQUELL_TELNET": None})
        self.addCleanup(door.close)
        return door, bbs_end, caller


class HandedDownLine(DoorOnLine):
    def test_keys_and_telnet_commands_at_the_prompt(self):
        for name, make_line, number, drop_name, drop_text in HANDED_DOWN:
            with self.subTest(name):
                door, bbs_end, caller = self.run_door(make_line, number, drop_name, drop_text)
                telnet = make_line is socket_line
                caller.read_until(b"] to continue...")
                if telnet:
                    for piece in NEGOTIATION:
                        caller.send(piece)
                        time.sleep(0.05)
                # A rub-out of nothing, the key 255, a rub-out of it, then Enter
                # (telnet: 255 as IAC IAC, Enter as CR NUL).
                key_255 = bytes([IAC, IAC]) if telnet else b"\xff"
                caller.send(b"\x08" + key_255)
                caller.read_until(b"continue..." + key_255)
                caller.send(b"\x08\r\x00" if telnet else b"\x08\r")
                self.assertEqual(door.finish(), 25)
                caller.drain()
                # No negotiation answered, no command taken as a key; 255 goes out doubled.
                self.assertEqual(caller.received, opening_bytes() + refusal_bytes(key_255 + RUB_OUT_ECHO))
                self.assertNotIn(b"Error", door.sysop)
                # The door left the connection to the BBS.
                if telnet:
                    bbs_end.sendall(b"back at the BBS")
                else:
                    bbs_end.write(b"back at the BBS")
                caller.read_until(b"back at the BBS", seconds=3)

    def test_caller_closing_is_the_carrier_loss(self):
        for name, make_line, number, drop_name, drop_text in HANDED_DOWN:
            with self.subTest(name):
                door, _, caller = self.run_door(make_line, number, drop_name, drop_text)
                caller.read_until(b"] to continue...")
                caller.close()
                self.assertEqual(door.finish(seconds=3), 25)  # refused before the hang-up
                self.assertIn(b"Carrier Dropped - Returning to Home BBS", door.sysop)

    def test_passed_caller_receives_the_whole_ending(self):
        door, _, caller = self.run_door(socket_line, 3, "DOOR32.SYS", door32_sys("2", "3", baud="0", level="20"))
        self.assertEqual(door.finish(), 0)
        caller.drain()
        self.assertEqual(caller.received, opening_bytes() + pass_bytes())


class SocketOptions(DoorOnLine):
    def test_a_synch_adds_nothing_and_the_bbs_gets_its_options_back(self):
        # The BBS's end is the door's socket (the same one, duplicated): its
        # options are the door's while the door runs. They are read before
        # the door starts, which may set them at once.
        found = {}

        def socket_line_as_found():
            bbs_end, caller = socket_line()
            found["before"] = socket_options(bbs_end)
            return bbs_end, caller

        door, bbs_end, caller = self.run_door(socket_line_as_found, 3, "DOOR32.SYS",
                                              door32_sys("2", "3", baud="0", level="25"))
        before = found["before"]
        self.assertEqual(before, (False, False))
        caller.read_until(b"] to continue...")
        self.assertEqual(socket_options(bbs_end), (True, True))
        # A telnet client's SYNCH: IAC as urgent data, then DM; then Enter.
        caller.end.send(bytes([IAC]), socket.MSG_OOB)
        caller.send(bytes([DM]) + b"\r\x00")
        self.assertEqual(door.finish(), 25)
        caller.drain()
        self.assertEqual(caller.received, opening_bytes() + refusal_bytes())
        self.assertEqual(socket_options(bbs_end), before)

    def test_the_stop_signals_and_the_error_endings_put_the_options_back(self):
        # A stop signal at the prompt; two at once (the second ends the door
        # at once: both arrive while it is stopped, and run one after the
        # other when it goes on); an error once the line is open (minutes
        # left beyond any time: DOOR32.SYS line 9).
        refused = door32_sys("2", "3", baud="0", level="25")
        too_long = refused.replace("\r\n60\r\n", "\r\n1e999\r\n")
        for name, drop_text, signals, status in (("stop signal", refused, (signal.SIGTERM,), 25),
                                                 ("second stop signal", refused, (signal.SIGTERM, signal.SIGHUP), 25),
                                                 ("error", too_long, (), 1)):
            with self.subTest(name):
                door, bbs_end, caller = self.run_door(socket_line, 3, "DOOR32.SYS", drop_text)
                caller.read_until(b"] to continue..." if status == 25 else b"Error")
                if signals:
                    self.assertEqual(socket_options(bbs_end), (True, True))
                    door.process.send_signal(signal.SIGSTOP)
                    for number in signals:
                        door.process.send_signal(number)
                    door.process.send_signal(signal.SIGCONT)
                self.assertEqual(door.finish(), status)
                self.assertEqual(socket_options(bbs_end), (False, False))


def deflated_zeros(at_least):
    """A zlib stream of zeros at least `at_least` bytes long: about a
    thousand times that once inflated."""
    compressor = zlib.compressobj(9)
    pieces, size, zeros = [], 0, bytes(1 << 20)
    while size < at_least:
        pieces.append(compressor.compress(zeros))
        size += len(pieces[-1])
    return b"".join(pieces) + compressor.flush()


class Compression(DoorOnLine):
    def door_after(self, flood):
        """A refused caller's door once it has read `flood` at the continue
        prompt and then a mark: (door, caller, its VmHWM, whether the mark
        came through)."""
        door, _, caller = self.run_door(socket_line, 3, "DOOR32.SYS", door32_sys("2", "3", baud="0", level="25"))
        caller.read_until(b"] to continue...")
        for start in range(0, len(flood), 16384):
            caller.send(flood[start:start + 16384])
            caller.drain(0)
            door.pump(0)
        # A few keys end any escape sequence that the flood left open; the
        # echo of the mark shows that the door has read everything before it.
        caller.send(b"zzzzMARK")
        deadline = time.monotonic() + 10
        while b"MARK" not in caller.received and time.monotonic() < deadline:
            caller.drain(0.05)
            door.pump(0)
        return door, caller, proc_status_kib(door.process.pid, "VmHWM"), b"MARK" in caller.received

    def test_a_compress2_start_inflates_nothing(self):
        # Compressed data that a door which inflated would grow by 260 MB on,
        # sent with and without the COMPRESS2 start before it.
        start = bytes([IAC, SB, COMPRESS2, IAC, SE])
        data = deflated_zeros(260 * 1024)
        _, _, without, _ = self.door_after(data)
        door, caller, peak, read_on = self.door_after(start + data)
        self.assertLess(peak - without, 1024, f"VmHWM {peak} KiB against {without} KiB")
        self.assertTrue(read_on, "the keys after the compressed data never came through")
        caller.send(b"\r\0")
        self.assertEqual(door.finish(), 25)


class PackageForms(unittest.TestCase):
    def test_com1_without_colon_and_a_connect_speed_on_a_pty(self):
        # As WWIV writes it: LF line ends, COM1 without its colon, 28800; a
        # pseudo-terminal only shows the speed, so 0 is no error either.
        for speed in ("28800", "0"):
            with self.subTest(speed=speed):
                door = Door(BINARY, {"door.cfg": config(levels="60\n"),
                                     "door.sys": door_sys(l1="COM1", l2=speed, l15="60")})
                self.addCleanup(door.close)
                self.assertEqual(door.finish(), 0)
                self.assertEqual(door.caller, opening_bytes() + pass_bytes())
                self.assertIn(b"(" + speed.encode() + b")", door.sysop)  # shown on the status bar

    def test_the_doors_own_terminal_as_line_device_is_standard_streams(self):
        # A BBS that runs the door on its own pseudo-terminal, line 1 COM1 and
        # TARQUELL_COM1=/dev/tty: the caller is on standard input and output.
        # The BBS stops reading the terminal as soon as the door has exited, so
        # the door's last bytes must have been read before it exits.
        take_terminal = ("/usr/bin/python3", "-c", "import fcntl, os, sys, termios; "
                         "fcntl.ioctl(0, termios.TIOCSCTTY, 0); os.execv(sys.argv[1], sys.argv[1:])")
        for level, status, answer, expected in (("25", 25, b"\r", opening_bytes() + refusal_bytes()),
                                                ("20", 0, None, opening_bytes() + pass_bytes())):
            with self.subTest(level=level):
                door = Door(BINARY, {"door.cfg": config(), "door.sys": door_sys(l1="COM1", l2="28800", l15=level)},
                            env={"TARQUELL_COM1": "/dev/tty"}, command_prefix=take_terminal)
                self.addCleanup(door.close)
                if answer:
                    deadline = time.monotonic() + 10
                    while b"] to continue..." not in door.sysop and time.monotonic() < deadline:
                        door.pump(0.05)
                    os.write(door.sysop_master, answer)
                self.assertEqual(door.read_sysop_while_running(), status)
                self.assertEqual(door.sysop, expected)
                self.assertEqual(door.caller, b"")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
