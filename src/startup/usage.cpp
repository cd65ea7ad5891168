#include "src/startup/usage.hpp"

namespace tarquell {

std::string_view usageText() {
    return "Usage: tarquell CONFIG-FILE   run the door for the caller that the BBS names\n"
           "       tarquell LOCAL         a test session at this terminal, without a caller\n"
           "       tarquell --list [--user NAME]       the doors running, one line each\n"
           "       tarquell --attach [NODE | pid:N] [--user NAME]\n"
           "                              watch and work a running door's console;\n"
           "                              Ctrl-] detaches\n"
           "       tarquell --help | --version\n"
           "\n"
           "Tarquell lets a BBS caller through by security level or by age, and tells\n"
           "the BBS by its exit status.\n"
           "\n"
           "Files (read from the paths given; the last three in the current folder):\n"
           "  CONFIG-FILE  BBS name, sysop name, (unused), drop-file path, opening\n"
           "               speed or NO, the check (LEVELS, or a text with AGE and the\n"
           "               minimum age as its one number), then the allowed levels\n"
           "  DOOR.SYS     the caller's record, as the configuration's line 4 names it\n"
           "               (a file named DOOR32.SYS is read in that format)\n"
           "  COM3.DEF, COM4.DEF  modem control and status register of COM3 and COM4\n"
           "               (on Linux only the offsets count: 4 and 6 past a multiple of 8)\n"
           "  morvasek.err the error log, one line per failure\n"
           "\n"
           "Environment:\n"
           "  TARQUELL_COM1 ... TARQUELL_COM4  the device of each port\n"
           "               (default /dev/ttyS0 ... /dev/ttyS3)\n"
           "  TARQUELL_RUN_DIR  the folder of the doors' console sockets, the same for\n"
           "               the doors and --list/--attach (default /tmp/tarquell-UID)\n"
           "  TARQUELL_ATTACH_GROUP  a group whose members may attach, besides the\n"
           "               door's user and root\n"
           "  TARQUELL_SHELL_KEY=1  Alt-D opens a shell on this terminal; never set it\n"
           "               where the door's terminal is the caller's\n"
           "  COMSPEC, SHELL  the sysop's shell (else /bin/sh)\n"
           "  TERM         the sysop's terminal\n"
           "\n"
           "Exit status:\n"
           "  0      the caller passed\n"
           "  1-255  the caller was refused: the low 8 bits of the level (1 where those\n"
           "         are 0)\n"
           "  1      the door ended before its check decided: an error, carrier lost,\n"
           "         time limit, no input, or the sysop's F10\n"
           "\n"
           "See tarquell(1).\n";
}

// The header's comment quotes this text, so a new version number belongs in both places.
std::string_view versionText() { return "tarquell 2.0\n"; }

}  // namespace tarquell
