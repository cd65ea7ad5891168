"""Owns the terminal on standard input, as a terminal multiplexer or a BBS
does, and runs a command on it.

    terminal_owner.py COMMAND...         the command runs as a plain child;
                                         the owner ignores SIGHUP, so the
                                         command gets none when the terminal
                                         goes away
    terminal_owner.py --exec COMMAND...  the command itself leads the session

Started in a session of its own (setsid); exits with the command's status.
"""

import fcntl
import os
import signal
import subprocess
import sys
import termios

fcntl.ioctl(0, termios.TIOCSCTTY, 0)
if sys.argv[1] == "--exec":
    os.execv(sys.argv[2], sys.argv[2:])
signal.signal(signal.SIGHUP, signal.SIG_IGN)
sys.exit(subprocess.call(sys.argv[1:]))
