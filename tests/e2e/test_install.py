"""The door as a sysop installs and first runs it: the install rules, the manual
page, --help and --version, and reports on standard error when the door runs
without a terminal for the sysop."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from harness import config, door_sys

BINARY = os.environ["TARQUELL_BINARY"]
BUILD_FOLDER = os.path.dirname(BINARY)


def run_headless(args, folder, env=None):
    """Runs the door as a BBS without a sysop terminal would: no controlling
    terminal, standard input empty, standard output and error captured."""
    return subprocess.run([BINARY, *args], cwd=folder, stdin=subprocess.DEVNULL,
                          capture_output=True, start_new_session=True, timeout=30, env=env)


def write_caller_files(folder, drop_file):
    """door.cfg (levels 10, 20, 30) and the given DOOR.SYS in folder."""
    for name, text in (("door.cfg", config()), ("DOOR.SYS", drop_file)):
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)


class Information(unittest.TestCase):
    def test_help_and_version_print_to_standard_output_and_exit_0(self):
        for argument, expected in (("--help", b"Usage: tarquell CONFIG-FILE"), ("--version", b"tarquell ")):
            with self.subTest(argument=argument), tempfile.TemporaryDirectory() as folder:
                result = run_headless([argument], folder)
                self.assertEqual(result.returncode, 0)
                self.assertTrue(result.stdout.startswith(expected), result.stdout)
                self.assertEqual(result.stderr, b"")
                self.assertEqual(os.listdir(folder), [], "no error log for a question")

    def test_an_argument_that_is_no_option_prints_the_usage_on_standard_error(self):
        for args in (["-h"], ["--hlep"], ["-"], ["door.cfg", "-x"], ["--help", "extra"]):
            with self.subTest(args=args), tempfile.TemporaryDirectory() as folder:
                result = run_headless(args, folder)
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stderr.startswith(b"Usage: tarquell CONFIG-FILE"), result.stderr)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(os.listdir(folder), [], "no error log for a slip of the command line")

    def test_help_fits_in_80_columns(self):
        result = run_headless(["--help"], tempfile.gettempdir())
        for line in result.stdout.decode().splitlines():
            self.assertLess(len(line), 80, line)  # a full 80th column wraps on some terminals


class Linking(unittest.TestCase):
    def test_the_door_loads_the_c_library_and_nothing_else_of_its_own(self):
        dynamic = subprocess.run(["readelf", "-d", BINARY], capture_output=True, text=True, check=True).stdout
        needed = {line.split("[", 1)[1].rstrip("]") for line in dynamic.splitlines() if "(NEEDED)" in line}
        needed -= {name for name in needed if name.startswith(("libasan.", "libubsan."))}  # a sanitizer build
        self.assertIn("libc.so.6", needed)
        # The loader, whichever the machine's is: the one the program asks for.
        headers = subprocess.run(["readelf", "-l", BINARY], capture_output=True, text=True, check=True).stdout
        loader = re.search(r"Requesting program interpreter: (\S+)\]", headers).group(1)
        # The maths library, the telnet library, zlib and the C++ runtime are linked in or not used.
        self.assertLessEqual(needed, {"libc.so.6", os.path.basename(loader)})


class HeadlessReports(unittest.TestCase):
    def test_each_start_up_failure_is_one_line_on_standard_error(self):
        cases = (
            ((), {}, b"tarquell: error 52 (Bad file name or number): no configuration file given (tarquell --help)\n"),
            (("missing.cfg",), {}, b"tarquell: error 53 (File not found): missing.cfg\n"),
            (("sub",), {"sub/keep": ""}, b"tarquell: error 75 (Path/File access error): sub\n"),
            (("door.cfg",), {"door.cfg": "BBS\nSysop\nunused\nnodes/1/DOOR.SYS\nNO\nLEVELS\n10\n"},
             b"tarquell: error 76 (Path not found): nodes/1/DOOR.SYS\n"),
        )
        for args, files, expected in cases:
            with self.subTest(args=args), tempfile.TemporaryDirectory() as folder:
                for name, text in files.items():
                    os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
                    with open(os.path.join(folder, name), "w") as f:
                        f.write(text)
                result = run_headless(args, folder)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, expected)
                self.assertEqual(result.stdout, b"")
                self.assertTrue(os.path.exists(os.path.join(folder, "morvasek.err")))

    def test_with_the_caller_on_standard_output_nothing_but_the_door_goes_there(self):
        with tempfile.TemporaryDirectory() as folder:
            write_caller_files(folder, door_sys(l1="COM0:STDIO", l19="0"))
            result = run_headless(["door.cfg"], folder)
            self.assertEqual(result.returncode, 1)
            self.assertIn(b"TIME LIMIT EXCEEDED!", result.stdout)
            self.assertNotIn(b"tarquell:", result.stdout)
            self.assertEqual(result.stderr, b"tarquell: the caller's time limit is exceeded\n")

    def test_a_linger_setting_out_of_range_is_one_line_and_the_door_goes_on(self):
        with tempfile.TemporaryDirectory() as folder:
            write_caller_files(folder, door_sys(l1="COM0:STDIO", l15="20"))
            result = run_headless(["door.cfg"], folder, env={**os.environ, "TARQUELL_LINGER_MS": "9000"})
            self.assertEqual(result.returncode, 0)
            self.assertEqual(result.stderr, b"tarquell: TARQUELL_LINGER_MS=9000 ignored: not 0 to 5000 milliseconds\n")


class Install(unittest.TestCase):
    def test_install_puts_the_door_and_its_manual_page_under_the_prefix(self):
        with tempfile.TemporaryDirectory() as prefix:
            subprocess.run(["cmake", "--install", BUILD_FOLDER, "--prefix", prefix],
                           check=True, capture_output=True)
            installed = os.path.join(prefix, "bin", "tarquell")
            page = os.path.join(prefix, "share", "man", "man1", "tarquell.1")
            self.assertTrue(os.access(installed, os.X_OK))
            version = subprocess.run([installed, "--version"], capture_output=True, check=True)
            self.assertTrue(version.stdout.startswith(b"tarquell "))
            with tempfile.TemporaryDirectory() as folder:
                self.assertEqual(subprocess.run([installed, "missing.cfg"], cwd=folder, capture_output=True,
                                                stdin=subprocess.DEVNULL, start_new_session=True).returncode, 1)
            if shutil.which("groff"):
                checked = subprocess.run(["groff", "-ww", "-z", "-man", page], capture_output=True)
                self.assertEqual((checked.returncode, checked.stderr), (0, b""))
            if shutil.which("man"):
                shown = subprocess.run(["man", "-l", page], capture_output=True, text=True,
                                       env={**os.environ, "MANWIDTH": "80", "MAN_KEEP_FORMATTING": ""})
                self.assertEqual(shown.returncode, 0, shown.stderr)
                for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "FILES", "ENVIRONMENT", "EXIT STATUS",
                                "EXAMPLES"):
                    self.assertRegex(shown.stdout, rf"(?m)^{section}$")


if __name__ == "__main__":
    unittest.main(verbosity=2, argv=[sys.argv[0]])
