"""The built door with the caller on a telnet socket that the BBS hands down
as descriptor 5 (DOOR.SYS line 1 "COM5:"), and with a BBS's own line-1 forms
on a pseudo-terminal."""

import os
import select
import socket
import sys
import time
import unittest

from harness import (CRLF, Door, config, door_sys, opening_bytes, pass_bytes, refusal_bytes)

BINARY = os.environ["TARQUELL_BINARY"]
IAC, DO, WILL, WONT, DONT, SB, SE = 255, 253, 251, 252, 254, 250, 240
ECHO, SGA, NAWS = 1, 3, 31
HANDED_DOWN = 5


def connected_pair():
    """A TCP connection on the loopback: (the BBS's end for the door, the client's end)."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        client = socket.create_connection(listener.getsockname())
        server, _ = listener.accept()
    return server, client


class TelnetClient:
    def __init__(self, sock):
        self.sock = sock
        self.received = b""

    def send(self, data):
        self.sock.sendall(data)

    def read_until(self, pattern, seconds=10):
        deadline = time.monotonic() + seconds
        while pattern not in self.received:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError(f"client never received {pattern!r}; got {self.received[-200:]!r}")
            ready, _, _ = select.select([self.sock], [], [], remaining)
            if ready:
                data = self.sock.recv(65536)
                if not data:
                    raise AssertionError(f"connection closed before {pattern!r}")
                self.received += data

    def drain(self, seconds=0.3):
        deadline = time.monotonic() + seconds
        while (remaining := deadline - time.monotonic()) > 0:
            ready, _, _ = select.select([self.sock], [], [], remaining)
            if not ready:
                return
            data = self.sock.recv(65536)
            if not data:
                return
            self.received += data


class TelnetSession(unittest.TestCase):
    def run_door(self, files, **kwargs):
        server, client = connected_pair()
        self.addCleanup(client.close)
        # The door gets the BBS's end as descriptor 5; the test keeps no copy.
        fd = server.fileno()
        moves = f"{HANDED_DOWN}<&{fd} {fd}<&-" if fd != HANDED_DOWN else ""
        prefix = ("/bin/sh", "-c", f'exec "$0" "$@" {moves}')
        door = Door(BINARY, files, command_prefix=prefix, pass_fds=(server.fileno(),), **kwargs)
        server.close()
        self.addCleanup(door.close)
        return door, TelnetClient(client)

    def test_negotiation_is_no_key_and_255_goes_doubled_both_ways(self):
        door, client = self.run_door({"door.cfg": config(), "DOOR.SYS": door_sys(l1="COM5:", l2="38400", l15="25")})
        client.send(bytes([IAC, DO, ECHO, IAC, DO, SGA, IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE]))
        client.read_until(b"] to continue...")
        # A rub-out of nothing, the key 255 (sent as IAC IAC), a rub-out of it, then Enter as CR NUL.
        client.send(b"\x08" + bytes([IAC, IAC]))
        client.read_until(b"continue...\xff\xff")
        client.send(b"\x08\r\x00")
        self.assertEqual(door.finish(), 25)
        client.drain()
        # The door answered no negotiation: the bytes are the door's alone.
        self.assertEqual(client.received, opening_bytes() + refusal_bytes(b"\xff\xff\x08 \x08"))
        self.assertNotIn(b"Error", door.sysop)

    def test_client_closing_is_the_carrier_loss(self):
        door, client = self.run_door({"door.cfg": config(), "DOOR.SYS": door_sys(l1="com5", l15="25")})
        client.read_until(b"] to continue...")
        client.sock.close()
        self.assertEqual(door.finish(), 25)  # refused before the hang-up
        self.assertIn(b"Carrier Dropped - Returning to Home BBS", door.sysop)


class PackageForms(unittest.TestCase):
    def test_com1_without_colon_and_a_connect_speed_on_a_pty(self):
        # As WWIV writes it: LF line ends, COM1 without its colon, 28800.
        door = Door(BINARY, {"door.cfg": config(levels="60\n"),
                             "door.sys": door_sys(l1="COM1", l2="28800", l15="60")})
        self.addCleanup(door.close)
        self.assertEqual(door.finish(), 0)
        self.assertEqual(door.caller, opening_bytes() + pass_bytes())
        self.assertIn(b"28800", door.sysop)  # shown on the status bar

    def test_the_doors_own_terminal_as_line_device_is_standard_streams(self):
        # A BBS that runs the door on its own pseudo-terminal, line 1 COM1 and
        # TARQUELL_COM1=/dev/tty: the caller is on standard input and output.
        take_terminal = ("/usr/bin/python3", "-c", "import fcntl, os, sys, termios; "
                         "fcntl.ioctl(0, termios.TIOCSCTTY, 0); os.execv(sys.argv[1], sys.argv[1:])")
        door = Door(BINARY, {"door.cfg": config(), "door.sys": door_sys(l1="COM1", l2="28800", l15="25")},
                    env={"TARQUELL_COM1": "/dev/tty"}, command_prefix=take_terminal)
        self.addCleanup(door.close)
        deadline = time.monotonic() + 10
        while b"] to continue..." not in door.sysop and time.monotonic() < deadline:
            door.pump(0.05)
        os.write(door.sysop_master, b"\r")
        self.assertEqual(door.finish(), 25)
        self.assertEqual(door.sysop, opening_bytes() + refusal_bytes())
        self.assertEqual(door.caller, b"")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
