"""tarquell --list and --attach: the sysop's console of a door that a BBS
daemon started without a terminal (a DOOR32.SYS telnet socket on descriptor
3, a new session, no standard stream a terminal), watched and worked from a
tmux pane; and a door on the caller's own pseudo-terminal."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from harness import Door, LineEnd, TmuxPane, config, connected_pair, door32_sys, door_sys, handed_down_as, \
    proc_status_kib, wait_for_console_socket

BINARY = os.environ["TARQUELL_BINARY"]
PROMPT = b"] to continue..."


def shown(screen):
    return "\n".join(screen.display)


def minutes_left(screen):
    return int(screen.display[23][75:80])


def plain(received):
    """What the caller was sent, colour sequences left out (the chat colours each character)."""
    return re.sub(rb"\x1b\[[0-9;]*m", b"", received)


def caller_reads(caller, text, seconds=10):
    """Waits until the caller has received `text`, colour sequences left out
    (the chat colours each character)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if text in plain(caller.received):
            return
        caller.drain(0.05)
    raise AssertionError(f"the caller never read {text!r}; got {caller.received[-200:]!r}")


def child_of(pid):
    with open(f"/proc/{pid}/task/{pid}/children") as f:
        children = f.read().split()
    return int(children[0]) if children else None


class WatchingADaemonsDoor(unittest.TestCase):
    def setUp(self):
        self.parent = tempfile.mkdtemp(prefix="tarquell-run-")
        self.addCleanup(shutil.rmtree, self.parent, True)
        self.env = {"TARQUELL_RUN_DIR": os.path.join(self.parent, "run")}

    def start_door(self, minutes="60"):
        """A refused caller (level 20 of 10 and 30) at the continue prompt."""
        bbs_end, client = connected_pair()
        self.addCleanup(bbs_end.close)
        drop = door32_sys("2", "3").replace("\r\n60\r\n", f"\r\n{minutes}\r\n")
        files = {"door.cfg": config(levels="10\n30\n", drop_file="DOOR32.SYS"), "DOOR32.SYS": drop}
        door = Door(BINARY, files, env=self.env, sysop_terminal=False,
                    command_prefix=handed_down_as(bbs_end.fileno(), 3), pass_fds=(bbs_end.fileno(),))
        self.addCleanup(door.close)
        caller = LineEnd(client)
        self.addCleanup(caller.close)
        caller.read_until(PROMPT)
        self.wait_for_console_socket(door)
        return door, caller

    def wait_for_console_socket(self, door):
        self.assertTrue(wait_for_console_socket(self.env["TARQUELL_RUN_DIR"], door.process.pid),
                        f"no {door.process.pid}.sock in {self.env['TARQUELL_RUN_DIR']}")

    def pane(self, command, record_modes=False):
        pane = TmuxPane(command, env=self.env, record_modes=record_modes)
        self.addCleanup(pane.close)
        return pane

    def attach(self, arguments="--attach", record_modes=False):
        pane = self.pane(f"{BINARY} {arguments}", record_modes)
        self.assertIsNotNone(pane.wait_until(lambda s: "Ann Caller" in s.display[23]), "no screen at the viewer")
        return pane

    def list_nodes(self):
        return subprocess.run([BINARY, "--list"], env={**os.environ, **self.env}, capture_output=True, text=True,
                              timeout=10)

    def test_the_sysop_watches_and_works_the_door_from_a_viewer(self):
        door, caller = self.start_door()
        listed = self.list_nodes()
        self.assertEqual(listed.returncode, 0)
        row = next(line for line in listed.stdout.splitlines() if str(door.process.pid) in line)
        self.assertEqual(row.split()[0], "1", "DOOR32.SYS line 11 is the node")
        self.assertIn("Ann Caller", row)
        self.assertIn("telnet socket", row)

        pane = self.attach("--attach 1", record_modes=True)
        before = minutes_left(pane.screen())
        pane.send("Up")
        self.assertIsNotNone(pane.wait_until(lambda s: minutes_left(s) in (before + 4, before + 5)), "Up")

        pane.send("F2")
        self.assertIsNotNone(pane.wait_until(lambda s: "Displaying user status for Ann Caller" in shown(s)), "F2")
        caller.read_until(b"Please wait while Joe Sysop views your user record.")
        pane.send("x")
        caller.read_until(b"Sysop is finished.")

        pane.send("F7")
        caller.read_until(b"Sysop CHAT active")
        self.assertIsNotNone(pane.wait_until(lambda s: "press F8 to exit" in shown(s)), "F7")
        pane.send("hello caller")
        caller_reads(caller, b"hello caller")
        caller.send(b"hi sysop")
        self.assertIsNotNone(pane.wait_until(lambda s: "hi sysop" in shown(s)), "the caller's typing")
        pane.send("F8")
        caller.read_until(b"Deactivated")

        pane.send("F10")
        caller.read_until(b"Sysop has requested that you return to")
        self.assertEqual(door.finish(), 20)
        self.assertEqual(pane.status(), 0)
        screen = shown(pane.screen())
        self.assertIn("ended: the sysop has sent the caller back to the BBS; exit status 20", screen.replace("\n", ""))
        self.assertEqual(pane.file("after"), pane.file("before"), "the viewer's terminal was not restored")
        self.assertEqual(os.listdir(self.env["TARQUELL_RUN_DIR"]), [], "the socket stayed")

    def test_minutes_left_too_large_for_a_number_are_listed_clamped(self):
        for minutes in ("99999999999", "1e30"):
            with self.subTest(minutes):
                door, caller = self.start_door(minutes)
                listed = self.list_nodes().stdout.splitlines()
                row = next(line for line in listed if str(door.process.pid) in line)
                end = listed[0].index("LEFT") + len("LEFT")
                self.assertEqual(row[end - 5:end], "99999", row)
                caller.send(b"\r")
                self.assertEqual(door.finish(), 20)

    def test_detach_reattach_and_two_viewers_in_one_chat(self):
        door, caller = self.start_door()
        first = self.attach()
        first.send("C-]")
        self.assertEqual(first.status(), 0)
        self.assertIn("detached", shown(first.screen()))
        caller.send(b"x")  # the door goes on: it echoes the caller's key
        caller.read_until(PROMPT + b"x")

        second = self.attach(f"--attach pid:{door.process.pid}")
        self.assertIn("continue...x", shown(second.screen()), "attaching again shows the current screen")
        # A smaller terminal shows the screen's bottom rows, cut at the right, redrawn at once.
        second.tmux("resize-window", "-t", "door", "-x", "60", "-y", "10")
        small = second.wait_until(lambda s: s.display[8].startswith(" Ann Caller") and len(s.display) == 10)
        self.assertIsNotNone(small, "no redraw at the smaller size")
        self.assertEqual(small.display[9].rstrip(), " [Alt-D]=Drop to DOS   [F10]=Return to BBS      [F7]=Chat On")
        third = self.attach()
        second.send("F7")
        caller.read_until(b"Sysop CHAT active")
        third.send("from the third")
        caller_reads(caller, b"from the third")
        for pane in (second, third):
            self.assertIsNotNone(pane.wait_until(lambda s: "from the third" in shown(s)), "a viewer missed the chat")
        third.send("F8")
        caller.read_until(b"Deactivated")
        second.send("F10")
        self.assertEqual(door.finish(), 20)
        self.assertEqual((second.status(), third.status()), (0, 0))

    def test_another_user_cannot_attach_and_the_caller_is_served(self):
        door, caller = self.start_door()
        stranger = subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", BINARY,
                                   "--list", "--user", "root"], env={**os.environ, **self.env},
                                  capture_output=True, text=True, timeout=10)
        self.assertEqual(stranger.returncode, 1)
        self.assertIn("no access", stranger.stderr)
        pane = self.pane(f"setpriv --reuid=nobody --regid=nogroup --clear-groups {BINARY} --attach --user root")
        self.assertEqual(pane.status(), 1)
        self.assertIn("no access", shown(pane.screen()))
        caller.send(b"\r")
        self.assertEqual(door.finish(), 20)

    def test_a_stopped_viewer_costs_the_door_nothing_and_catches_up(self):
        door, caller = self.start_door()
        pane = self.attach()
        pane.send("F7")
        caller.read_until(b"Sysop CHAT active")
        viewer = child_of(pane.shell_pid())
        memory_before = proc_status_kib(door.process.pid, "VmRSS")
        os.kill(viewer, signal.SIGSTOP)
        try:
            for _ in range(40):
                caller.send(b"abcd " * 100)
                caller.drain(0.02)
            caller.drain(0.5)
            self.assertGreaterEqual(plain(caller.received).count(b"abcd"), 4000, "the caller's typing was not all echoed")
            self.assertLess(proc_status_kib(door.process.pid, "VmRSS") - memory_before, 2048)
            caller.send(b"LAST")
            caller_reads(caller, b"LAST")
        finally:
            os.kill(viewer, signal.SIGCONT)
        self.assertIsNotNone(pane.wait_until(lambda s: "LAST" in shown(s)), "the viewer did not catch up")
        pane.send("F8")
        pane.send("F10")
        self.assertEqual(door.finish(), 20)

    def test_the_socket_goes_at_a_stop_signal_a_second_one_and_a_crash(self):
        for name, signals in (("SIGTERM", [signal.SIGTERM]), ("two SIGHUPs", [signal.SIGHUP, signal.SIGHUP]),
                              ("SIGSEGV", [signal.SIGSEGV])):
            with self.subTest(name):
                door, caller = self.start_door()
                self.assertIn(f"{door.process.pid}.sock", os.listdir(self.env["TARQUELL_RUN_DIR"]))
                for number in signals:
                    os.kill(door.process.pid, number)
                door.finish()
                self.assertEqual(os.listdir(self.env["TARQUELL_RUN_DIR"]), [])

    def test_an_unsafe_folder_is_not_used_and_the_caller_is_served(self):
        run = self.env["TARQUELL_RUN_DIR"]
        real = os.path.join(self.parent, "real")

        def open_to_others():
            os.mkdir(run, 0o755)
            os.chmod(run, 0o755)

        def linked():
            os.mkdir(real, 0o700)
            os.symlink(real, run)

        for name, make, problem in (("open to others", open_to_others, "open to other users (mode 755)"),
                                    ("a symbolic link", linked, "a symbolic link")):
            with self.subTest(name):
                make()
                try:
                    self.assertEqual(self.lines_of_an_unsafe_folders_door(), [
                        f"tarquell: no console socket for tarquell --attach: {run}: {problem}"])
                    self.assertEqual(os.listdir(run), [])
                finally:
                    if os.path.islink(run):
                        os.unlink(run)
                    shutil.rmtree(run, True)
                    shutil.rmtree(real, True)

    def lines_of_an_unsafe_folders_door(self):
        """What a door whose run folder is unsafe says of its console socket
        on standard error; its caller is served."""
        bbs_end, client = connected_pair()
        self.addCleanup(bbs_end.close)
        folder = tempfile.mkdtemp(prefix="tarquell-e2e-")
        self.addCleanup(shutil.rmtree, folder, True)
        for name, text in (("door.cfg", config(levels="10\n30\n", drop_file="DOOR32.SYS")),
                           ("DOOR32.SYS", door32_sys("2", "3"))):
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)
        errors = tempfile.TemporaryFile()
        self.addCleanup(errors.close)
        # Standard error a file: the door says there why it serves no socket.
        door = subprocess.Popen([*handed_down_as(bbs_end.fileno(), 3), BINARY, "door.cfg"], cwd=folder,
                                env={**os.environ, **self.env}, pass_fds=(bbs_end.fileno(),), start_new_session=True,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errors)
        caller = LineEnd(client)
        self.addCleanup(caller.close)
        caller.read_until(PROMPT)
        # The door looks for its socket's folder at its first wait, after the prompt.
        deadline = time.monotonic() + 10
        while b"console socket" not in os.pread(errors.fileno(), 4096, 0) and time.monotonic() < deadline:
            time.sleep(0.01)
        caller.send(b"\r")
        self.assertEqual(door.wait(10), 20)
        errors.seek(0)
        return [line for line in errors.read().decode().splitlines() if "console socket" in line]

    def test_a_run_that_fails_before_its_drop_file_makes_no_folder(self):
        door = Door(BINARY, {}, args=("missing.cfg",), env=self.env, sysop_terminal=False)
        self.addCleanup(door.close)
        self.assertEqual(door.finish(), 1)
        self.assertFalse(os.path.exists(self.env["TARQUELL_RUN_DIR"]))

    def test_a_killed_doors_socket_is_neither_listed_nor_kept(self):
        door, caller = self.start_door()
        socket_name = f"{door.process.pid}.sock"
        self.assertIn(socket_name, os.listdir(self.env["TARQUELL_RUN_DIR"]))
        door.process.kill()
        door.process.wait()
        listed = self.list_nodes()
        self.assertEqual(listed.returncode, 0)
        self.assertNotIn(str(door.process.pid), listed.stdout)
        self.assertNotIn(socket_name, os.listdir(self.env["TARQUELL_RUN_DIR"]))

    def test_a_door_on_the_callers_own_terminal_can_be_watched_and_esc_d_is_no_shell(self):
        # As a BBS runs its doors on the caller's pseudo-terminal: line 1 COM1, TARQUELL_COM1=/dev/tty.
        files = {"door.cfg": config(levels="10\n30\n"), "DOOR.SYS": door_sys(l15="20")}
        take_terminal = ("/usr/bin/python3", "-c", "import fcntl, os, sys, termios; "
                         "fcntl.ioctl(0, termios.TIOCSCTTY, 0); os.execv(sys.argv[1], sys.argv[1:])")
        door = Door(BINARY, files, env={**self.env, "TARQUELL_COM1": "/dev/tty"}, command_prefix=take_terminal)
        self.addCleanup(door.close)
        door.wait_for_sysop(PROMPT)  # the caller's terminal is the door's own
        self.wait_for_console_socket(door)
        pane = self.attach()
        pane.send("F2")
        record = pane.wait_until(lambda s: "Users Password" in shown(s))
        self.assertIsNotNone(record, "F2 at the viewer")
        self.assertIn("Users Password      : ********", shown(record))
        self.assertNotIn("PASSWORD", shown(record))
        pane.send("x")
        door.wait_for_sysop(b"Sysop is finished.")
        door.press(b"\x1bd")  # the caller's ESC d
        pane.send("Escape", "d")  # and a viewer's Alt-D
        door.pump(0.5)
        self.assertEqual(subprocess.run(["pgrep", "-P", str(door.process.pid)], capture_output=True).stdout, b"",
                         "a shell was started")
        pane.send("F10")
        self.assertEqual(door.read_sysop_while_running(), 20)
        self.assertEqual(pane.status(), 0)

    def test_attaching_shows_how_to_detach_until_the_first_screen(self):
        door, caller = self.start_door()
        typescript = os.path.join(self.parent, "typescript")
        pane = self.pane(f"script -q -e -c '{BINARY} --attach 1' {typescript}")
        self.assertIsNotNone(pane.wait_until(lambda s: "Ann Caller" in s.display[23]), "no screen at the viewer")
        pane.send("C-]")
        self.assertEqual(pane.status(), 0)
        with open(typescript, "rb") as f:
            written = f.read()
        hint = written.find(b"\x1b[25;1H\x1b[2Kattached to node 1; Ctrl-] detaches")
        self.assertGreaterEqual(hint, 0, written[:300])
        self.assertLess(hint, written.find(b"Ann Caller"), "the hint comes before the first screen")
        caller.send(b"\r")
        self.assertEqual(door.finish(), 20)


@unittest.skipUnless(os.geteuid() == 0, "running a door as another user and listing every user's doors needs root")
class TheSysopFindsAnotherUsersDoors(unittest.TestCase):
    """Root's --list shows the doors of every user (user bbs, made for the
    test where the machine has none), and --attach names the --user to give.
    The door is node 47: root's own doors of other tests, in root's default
    folder, are node 1."""

    def setUp(self):
        import pwd
        try:
            entry = pwd.getpwnam("bbs")
        except KeyError:
            made = subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", "bbs"],
                                  capture_output=True, text=True)
            if made.returncode != 0:
                self.skipTest(f"no user bbs and useradd failed: {made.stderr.strip()}")
            self.addCleanup(subprocess.run, ["userdel", "bbs"], capture_output=True)
            entry = pwd.getpwnam("bbs")
        self.uid, self.gid = entry.pw_uid, entry.pw_gid
        run_folder = f"/tmp/tarquell-{self.uid}"
        if not os.path.exists(run_folder):
            self.addCleanup(shutil.rmtree, run_folder, True)
        # User bbs may not reach the build's folder (a clone in /root): the
        # door runs from a copy it can.
        shared = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, shared, True)
        os.chmod(shared, 0o755)
        self.binary = os.path.join(shared, "tarquell")
        shutil.copy2(BINARY, self.binary)

    def test_roots_list_shows_bbss_door_and_attach_names_the_user(self):
        bbs_end, client = connected_pair()
        self.addCleanup(bbs_end.close)
        node_47 = door32_sys("2", "3").removesuffix("1\r\n") + "47\r\n"
        files = {"door.cfg": config(levels="10\n30\n", drop_file="DOOR32.SYS"), "DOOR32.SYS": node_47}

        def give_to_bbs(folder):
            for name in [folder] + [os.path.join(folder, f) for f in os.listdir(folder)]:
                os.chown(name, self.uid, self.gid)

        as_bbs = ("setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups")
        door = Door(self.binary, files, env={"TARQUELL_RUN_DIR": None}, sysop_terminal=False, before_start=give_to_bbs,
                    command_prefix=as_bbs + handed_down_as(bbs_end.fileno(), 3), pass_fds=(bbs_end.fileno(),))
        self.addCleanup(door.close)
        caller = LineEnd(client)
        self.addCleanup(caller.close)
        caller.read_until(PROMPT)
        self.assertTrue(wait_for_console_socket(f"/tmp/tarquell-{self.uid}", door.process.pid))
        environment = {k: v for k, v in os.environ.items() if k != "TARQUELL_RUN_DIR"}

        listed = subprocess.run([BINARY, "--list"], env=environment, capture_output=True, text=True, timeout=20)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertTrue(listed.stdout.startswith("USER     NODE     PID CALLER"), listed.stdout)
        row = next(line for line in listed.stdout.splitlines() if f" {door.process.pid} " in line)
        self.assertEqual(row.split()[:2], ["bbs", "47"])
        self.assertIn("Ann Caller", row)

        refused = TmuxPane(f"{BINARY} --attach 47", env={})
        self.addCleanup(refused.close)
        self.assertEqual(refused.status(20), 1)
        self.assertIn("node 47 runs under user bbs: give --user bbs to attach to it", shown(refused.screen()))

        pane = TmuxPane(f"{BINARY} --attach 47 --user bbs", env={})
        self.addCleanup(pane.close)
        self.assertIsNotNone(pane.wait_until(lambda s: "Ann Caller" in s.display[23]), "no screen at the viewer")
        pane.send("F10")
        self.assertEqual(pane.status(), 0)
        self.assertEqual(door.finish(), 20)


if __name__ == "__main__":
    unittest.main()
