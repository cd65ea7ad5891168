"""Drop files of the BBS packages, and the connection of --connect, with the built door."""

import os
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time
import unittest

from harness import Door, config, opening_bytes, pass_bytes, refusal_bytes

BINARY = os.environ["TARQUELL_BINARY"]


def lines(values, end="\r\n"):
    return "".join(value + end for value in values)


def dorinfo():
    values = ["HOME BBS", "JOE", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", "ANN", "CALLER", "SPRINGFIELD", "1",
              "50", "60"]
    return lines(values)


def pcboard_sys():
    data = bytearray(144)
    data[0:8] = b"-1 0 0 0"
    data[13:18] = b"38400"
    data[18:23] = b"Telne"
    data[25:40] = b"Ann".ljust(15)
    data[84:109] = b"Ann Caller".ljust(25)
    struct.pack_into("<hB", data, 109, 60, 1)
    data[125] = ord("1")
    data[128] = 1
    return bytes(data)


def users_sys(name, level):
    data = bytearray(258)
    struct.pack_into("<H", data, 0, 1530)
    data[40:40 + len(name)] = name
    struct.pack_into("<hH", data, 145, level, 17)
    return bytes(data)


def exitinfo_bbs():
    """RemoteAccess 2's layout, 2363 bytes, born 03-10-75."""
    data = bytearray(2363)
    struct.pack_into("<H", data, 0, 38400)
    for offset, text in ((241, b"Ann Caller"), (277, b"Springfield"), (1137, b"03-10-75")):
        data[offset] = len(text)
        data[offset + 1:offset + 1 + len(text)] = text
    data[675] = 0x08
    struct.pack_into("<H", data, 691, 50)
    struct.pack_into("<H", data, 1293, 60)
    return bytes(data)


WWIV_CHAIN = (lines(["1", "ANNIE", "Ann Caller", "", "51", "F", "      0.00", "12/20/26", "80", "24", "50", "0", "0",
                     "1", "1", "    3600.00", "C:\\WWIV\\GFILES\\", "C:\\WWIV\\DATA\\", "261224.LOG"], "\n")
              + "38400\r\n" + lines(["1", "Home BBS", "Joe Sysop", "72900", "120", "0", "3", "0", "5", "8N1"], "\n"))


class WrittenByTheirBbs(unittest.TestCase):
    """Each file as its writer writes it for a caller on COM1, the pseudo-terminal."""

    cases = (
        ("DORINFO1.DEF", {"DORINFO1.DEF": dorinfo()}, "ANN CALLER", False),
        ("chain.txt", {"chain.txt": WWIV_CHAIN}, "Ann Caller", True),
        ("PCBOARD.SYS", {"PCBOARD.SYS": pcboard_sys(), "USERS.SYS": users_sys(b"Ann Caller", 50)}, "Ann Caller",
         False),
        ("EXITINFO.BBS", {"EXITINFO.BBS": exitinfo_bbs(), "DORINFO1.DEF": dorinfo()}, "Ann Caller", True),
    )

    def run_door(self, files, **kwargs):
        door = Door(BINARY, files, **kwargs)
        self.addCleanup(door.close)
        return door

    def test_the_level_check_passes_a_listed_level_and_refuses_another(self):
        for drop_file, files, name, _ in self.cases:
            with self.subTest(drop_file):
                passed = self.run_door(dict(files, **{"door.cfg": config(levels="10 50\n", drop_file=drop_file)}))
                self.assertEqual(passed.finish(), 0)
                self.assertEqual(passed.caller, opening_bytes() + pass_bytes())
                self.assertIn(name.encode(), passed.sysop)

                refused = self.run_door(dict(files, **{"door.cfg": config(levels="10\n", drop_file=drop_file)}))
                refused.wait_for_caller(b"] to continue...")
                refused.type(b"\r")
                self.assertEqual(refused.finish(), 50)
                self.assertEqual(refused.caller, opening_bytes() + refusal_bytes())

    def test_the_age_check_passes_only_a_file_that_carries_the_age(self):
        for drop_file, files, _, carries_age in self.cases:
            with self.subTest(drop_file):
                door = self.run_door(dict(files, **{"door.cfg": config(check="MINIMUM AGE 18", levels="",
                                                                       drop_file=drop_file)}))
                if not carries_age:
                    door.wait_for_caller(b"] to continue...")
                    door.type(b"\r")
                self.assertEqual(door.finish(), 0 if carries_age else 50)


ENIGMA_DOOR32 = lines(["2", "-1", "115200", "Home BBS", "1", "Ann Caller", "annie", "30", "546", "1", "2"])


class Connect(unittest.TestCase):
    """--connect: a listener on 127.0.0.1 that relays plain bytes, as ENiGMA's door module does."""

    def test_the_caller_on_the_connection_is_refused_and_the_listener_sees_the_close(self):
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as listener:
            listener.bind(("127.0.0.1", 0))
            listener.listen(1)
            port = listener.getsockname()[1]
            door = Door(BINARY, {"door.cfg": config(levels="100\n", drop_file="door32.sys"),
                                 "door32.sys": ENIGMA_DOOR32},
                        args=("--connect", str(port), "door.cfg"))
            self.addCleanup(door.close)
            listener.settimeout(5)
            connection, _ = listener.accept()
            with connection:
                connection.settimeout(5)
                received = b""
                while b"] to continue..." not in received:
                    chunk = connection.recv(4096)
                    self.assertTrue(chunk, received[-200:])
                    received += chunk
                self.assertNotIn(b"\xff\xfb", received)  # no telnet negotiation
                connection.sendall(b"\r")
                rest = b""
                while True:
                    chunk = connection.recv(4096)
                    if not chunk:
                        break  # the door closed the connection
                    rest += chunk
            self.assertEqual(door.finish(), 30)
            self.assertEqual(received + rest, opening_bytes() + refusal_bytes())

    def test_a_port_nobody_listens_on_is_error_68_naming_it(self):
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        folder = tempfile.mkdtemp(prefix="tarquell-e2e-")
        self.addCleanup(shutil.rmtree, folder, True)
        with open(os.path.join(folder, "door.cfg"), "w") as f:
            f.write(config(drop_file="door32.sys"))
        with open(os.path.join(folder, "door32.sys"), "w") as f:
            f.write(ENIGMA_DOOR32)
        run = subprocess.run([BINARY, "--connect", f"127.0.0.1:{port}", "door.cfg"], cwd=folder,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
        self.assertEqual(run.returncode, 1)
        self.assertIn(b"error 68", run.stderr)
        self.assertIn(f"127.0.0.1:{port}".encode(), run.stderr)

    def test_a_connection_that_never_completes_times_out_or_yields_to_a_stop_signal(self):
        # A listener whose queue is full drops the door's SYN: its connect stays in progress.
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.addCleanup(listener.close)
        listener.bind(("127.0.0.1", 0))
        listener.listen(0)
        port = listener.getsockname()[1]
        for _ in range(3):
            filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.addCleanup(filler.close)
            filler.setblocking(False)
            try:
                filler.connect(("127.0.0.1", port))
            except BlockingIOError:
                pass
        folder = tempfile.mkdtemp(prefix="tarquell-e2e-")
        self.addCleanup(shutil.rmtree, folder, True)
        with open(os.path.join(folder, "door.cfg"), "w") as f:
            f.write(config(drop_file="door32.sys"))
        with open(os.path.join(folder, "door32.sys"), "w") as f:
            f.write(ENIGMA_DOOR32)
        command = [BINARY, "--connect", str(port), "door.cfg"]

        timed_out = subprocess.run(command, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.assertEqual(timed_out.returncode, 1)
        self.assertIn(f"error 68 (Device unavailable): 127.0.0.1:{port}: Connection timed out".encode(),
                      timed_out.stderr)

        stopped = subprocess.Popen(command, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
        self.addCleanup(stopped.kill)
        time.sleep(0.5)
        stopped.send_signal(signal.SIGTERM)
        self.assertEqual(stopped.wait(timeout=30), 1)
        self.assertNotIn(b"error 68", stopped.stderr.read())

    def test_local_and_a_name_print_the_usage(self):
        for args in (["--connect", "5000", "LOCAL"], ["--connect", "bbs.example:23", "door.cfg"],
                     ["--connect", "5000"]):
            with self.subTest(args):
                run = subprocess.run([BINARY] + args, stdin=subprocess.DEVNULL, capture_output=True, timeout=10)
                self.assertEqual(run.returncode, 1)
                self.assertIn(b"Usage: tarquell", run.stderr)


if __name__ == "__main__":
    unittest.main()
