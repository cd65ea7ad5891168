#!/bin/sh
# Checks that the built door takes its modem-line requests from the stand-in
# library when it is preloaded: the door's ioctl must bind to the library, not
# to libc (a wholly static door, or one that reached ioctl some other way,
# would ignore LD_PRELOAD and every modem-line test would test nothing).
#
#   tests/preload/check_door_binds.sh path/to/libmodem_lines_preload.so path/to/tarquell
set -eu
if [ $# -ne 2 ]; then
    echo "usage: $0 LIBRARY DOOR" >&2
    exit 2
fi
library=$(realpath "$1")
door=$(realpath "$2")
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

# A missing configuration ends the door at once; LD_BIND_NOW binds every
# symbol at start-up, so the binding shows without a serial line.
bindings=$(cd "$folder" && LD_BIND_NOW=1 LD_DEBUG=bindings LD_PRELOAD="$library" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0:detect_leaks=0" \
    timeout 10 "$door" missing.cfg 2>&1 </dev/null >/dev/null || true)
if printf '%s\n' "$bindings" | grep -q "binding file $door .* to $library .*symbol \`ioctl'"; then
    echo "the door's ioctl binds to $library"
    exit 0
fi
echo "$0: the door's ioctl does not bind to the preloaded stand-in" >&2
printf '%s\n' "$bindings" | grep "ioctl" >&2 || true
exit 1
