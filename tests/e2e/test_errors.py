"""Failures of the built door: reported, logged once, ended cleanly."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from harness import Door, config, door_sys, render

BINARY = os.environ["TARQUELL_BINARY"]
LOG_LINE = re.compile(rb"Tarquell ERROR (\d+) at line 0 on \d\d-\d\d-\d{4} at \d\d:\d\d:\d\d\r\n")


class Failures(unittest.TestCase):
    def run_door(self, files, **kwargs):
        door = Door(BINARY, files, **kwargs)
        self.addCleanup(door.close)
        return door

    def test_empty_command_line(self):
        door = self.run_door({}, args=())
        self.assertEqual(door.finish(), 1)
        screen = render(door.sysop, codec="utf-8")
        self.assertEqual([line.rstrip() for line in screen.display[1:7]],
                         ["Invalid comand line parameters.", "Please notify SYSOP: Pgm failure in Tarquell",
                          "Error  52 in line  0",
                          "52 Bad file name or number: no configuration file given (tarquell --help)", "",
                          "« Closing the Door and Returning to BBS -- Please Wait »"])
        self.assertRegex(door.file("morvasek.err"), LOG_LINE)
        self.assertTrue(door.sysop_terminal_restored())

    def test_the_detail_shows_below_the_error_line_and_on_a_standard_error_of_its_own(self):
        with tempfile.TemporaryFile() as errors:
            door = self.run_door({"door.cfg": config(check="MINIMUM AGE 18.5"), "DOOR.SYS": door_sys()},
                                 stderr=errors)
            self.assertEqual(door.finish(), 1)
            errors.seek(0)
            self.assertEqual(errors.read(), b"tarquell: error 62 (Input past end of file): "
                                            b"configuration line 6: no single minimum age\n")
        screen = [line.rstrip() for line in render(door.sysop, codec="utf-8").display]
        at = screen.index("Error  62 in line  0")
        self.assertEqual(screen[at + 1], "62 Input past end of file: configuration line 6: no single minimum age")
        self.assertNotIn(b"minimum age", door.caller)

    def test_start_up_errors_name_what_is_wrong(self):
        """Each ends the door with status 1 and names on standard error what
        is wrong: the item, the file and its line, the device, the address."""
        cut_dorinfo = {"door.cfg": config(drop_file="DORINFO1.DEF"), "DORINFO1.DEF": "Home BBS\r\nJoe\r\nSysop\r\n"}
        cut_detail = "error 62 (Input past end of file): DORINFO1.DEF ends before line 4, which names the port"
        not_numeric = "is no numeric IPv4 address (names are not looked up)"
        cases = [
            ("a level item with a letter", {"door.cfg": config(levels="10\n1O0\n"), "DOOR.SYS": door_sys()}, (), {},
             "error 62 (Input past end of file): configuration line 8: '1O0' is no level"),
            ("an age touching a letter", {"door.cfg": config(check="AGE l8"), "DOOR.SYS": door_sys()}, (), {},
             "error 62 (Input past end of file): configuration line 6: no single minimum age"),
            ("a DORINFO cut before its port line", cut_dorinfo, (), {}, cut_detail),
            ("the same under --connect", cut_dorinfo, ("--connect", "5000"), {}, cut_detail),
            ("a device that is a folder", {"door.cfg": config(), "DOOR.SYS": door_sys()}, (), {"TARQUELL_COM1": "/tmp"},
             "error 75 (Path/File access error): COM1 is /tmp: Is a directory"),
            ("--connect port 0", {}, ("--connect", "0"), {},
             "--connect 0: port '0' is not a number from 1 to 65535"),
            ("--connect port 70000", {}, ("--connect", "70000"), {},
             "--connect 70000: port '70000' is not a number from 1 to 65535"),
            ("--connect to a name", {}, ("--connect", "localhost:23"), {},
             f"--connect localhost:23: host 'localhost' {not_numeric}"),
        ]
        for name, files, options, env, detail in cases:
            with self.subTest(name), tempfile.TemporaryFile() as errors:
                door = self.run_door(files, args=(*options, "door.cfg"), env=env, stderr=errors)
                self.assertEqual(door.finish(), 1)
                errors.seek(0)
                self.assertIn(f"tarquell: {detail}\n", errors.read().decode("latin-1"))

    def test_missing_configuration_twice_logs_two_lines_older_first(self):
        door = self.run_door({}, args=("missing.cfg",))
        self.assertEqual(door.finish(), 1)
        first = door.file("morvasek.err")
        time.sleep(1.1)
        second = subprocess.run([BINARY, "missing.cfg"], cwd=door.folder, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertEqual(second.returncode, 1)
        log = door.file("morvasek.err")
        lines = LOG_LINE.findall(log)
        self.assertEqual(lines, [b"53", b"53"])
        self.assertTrue(log.startswith(first))
        self.assertEqual(len(log), 2 * len(first))
        self.assertLess(first, log[len(first):])

    def test_a_hundred_doors_failing_at_once_leave_a_hundred_whole_lines(self):
        folder = tempfile.mkdtemp(prefix="tarquell-many-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        doors = [subprocess.Popen([BINARY, "missing.cfg"], cwd=folder, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for _ in range(100)]
        self.assertEqual([door.wait(timeout=30) for door in doors], [1] * 100)
        with open(os.path.join(folder, "morvasek.err"), "rb") as f:
            log = f.read()
        self.assertEqual(len(LOG_LINE.findall(log)), 100)
        self.assertEqual(LOG_LINE.sub(b"", log), b"")
        self.assertEqual(os.stat(os.path.join(folder, "morvasek.err")).st_mode & 0o777, 0o644)

    def test_full_disk_for_the_log_still_ends_the_door(self):
        door = self.run_door({}, args=("missing.cfg",),
                             before_start=lambda folder: os.symlink("/dev/full", os.path.join(folder, "morvasek.err")))
        self.assertEqual(door.finish(seconds=3), 1)
        self.assertIn("could not be written: error 61", "\n".join(render(door.sysop, codec="utf-8").display))
        self.assertTrue(door.sysop_terminal_restored())

    def binary_for_another_user(self):
        """A copy of the door in a fresh folder that any user may enter: the
        clone may lie where another user cannot reach (under /root)."""
        folder = tempfile.mkdtemp(prefix="tarquell-bin-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        os.chmod(folder, 0o755)
        copy = os.path.join(folder, "tarquell")
        shutil.copy2(BINARY, copy)
        os.chmod(copy, 0o755)
        return copy

    @unittest.skipUnless(shutil.which("setpriv") and os.geteuid() == 0, "needs root to switch to another user")
    def test_read_only_log_folder_still_ends_the_door(self):
        door = Door(self.binary_for_another_user(), {}, args=("missing.cfg",),
                    before_start=lambda folder: os.chmod(folder, 0o555),
                    command_prefix=("setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"))
        self.addCleanup(door.close)
        self.assertEqual(door.finish(seconds=3), 1)
        self.assertFalse(os.path.exists(os.path.join(door.folder, "morvasek.err")))
        self.assertIn("could not be written: error 70", "\n".join(render(door.sysop, codec="utf-8").display))
        self.assertTrue(door.sysop_terminal_restored())

    def test_junk_and_huge_lines_end_cleanly(self):
        junk = "".join(chr((i * 7919) % 256) for i in range(4096))
        huge = "x" * (10 * 1024 * 1024)
        for name, files in [("junk configuration", {"door.cfg": junk, "DOOR.SYS": door_sys(l1="COM0:")}),
                            ("junk drop file", {"door.cfg": config(), "DOOR.SYS": junk}),
                            ("huge line", {"door.cfg": huge + "\n" + config(), "DOOR.SYS": door_sys(l1="COM0:")})]:
            with self.subTest(name):
                door = self.run_door(files)
                status = door.finish(seconds=20)
                if status not in (0, 1):
                    # Refused: the prompt waits for Enter at the sysop's keyboard.
                    self.fail(f"status {status}")
                self.assertTrue(door.sysop_terminal_restored())

    def test_a_sparse_gigabyte_drop_file_is_read_only_at_its_start(self):
        """Its first 64 KiB are NULs, no port name: error 64, with no more
        memory than a small drop file that fails the same way."""
        folder = tempfile.mkdtemp(prefix="tarquell-sparse-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        with open(os.path.join(folder, "door.cfg"), "w") as f:
            f.write(config())
        peaks = {}
        for name, size in [("small", 4096), ("sparse", 1 << 30)]:
            with open(os.path.join(folder, "DOOR.SYS"), "wb") as f:
                f.truncate(size)
            door = subprocess.Popen([BINARY, "door.cfg"], cwd=folder, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            _, status, usage = os.wait4(door.pid, 0)
            door.returncode = os.waitstatus_to_exitcode(status)
            self.assertEqual(door.returncode, 1, name)
            self.assertIn(b"error 64", door.stderr.read(), name)
            door.stderr.close()
            peaks[name] = usage.ru_maxrss  # KiB
        self.assertLess(peaks["sparse"] - peaks["small"], 4096, peaks)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
