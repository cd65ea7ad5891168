#!/usr/bin/env bash
# Builds the door and its unit tests for 64-bit and 32-bit ARM with Debian's
# cross compilers and runs the tests under qemu-user: a 32-bit time_t and
# file offset past their limits, ARM's unsigned char, and what the door links.
# Installs what it needs when missing (the architectures added to dpkg, the
# cross compilers, qemu-user-static) and unpacks the target's static
# libraries into build-cross/; it never upgrades or removes a package.
# Not one of the README's commands: CI runs it after scripts/run-tests.sh.
# Usage: scripts/cross-check.sh [ARCH...]   (arm64, armhf; default: both)
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(arm64 armhf)
jobs=$(nproc)

tripletOf() {
    case $1 in
        arm64) echo aarch64-linux-gnu ;;
        armhf) echo arm-linux-gnueabihf ;;
        *) echo "cross-check: unknown architecture '$1': arm64 or armhf" >&2; exit 2 ;;
    esac
}
emulatorOf() {
    case $1 in
        arm64) echo qemu-aarch64-static ;;
        armhf) echo qemu-arm-static ;;
    esac
}

# Tests left out under qemu-user (GoogleTest filter patterns), each with its reason.
skipped=(
    'CustomSpeed*'   # qemu-user does not pass TCGETS2/TCSETS2 through: a speed without a constant
    # Timing: the pseudo-terminal's buffer drains between two writes that
    # follow each other at once natively, but not at emulation's pace.
    'LinuxSerialTest.AWriteTakesWhatFitsWithoutWaitingAndTheRestGoesOnceTheCallerReads'
)

# --- what the builds need -------------------------------------------------
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
apt=(apt-get -o DPkg::Lock::Timeout=600)  # another install on the machine: wait for it
listsFresh=false
updateLists() {
    $listsFresh || "${sudo[@]}" "${apt[@]}" update -qq
    listsFresh=true
}

for arch in "${arches[@]}"; do
    tripletOf "$arch" >/dev/null
    dpkg --print-foreign-architectures | grep -qx "$arch" || "${sudo[@]}" dpkg --add-architecture "$arch"
done
# Only the compilers: crossbuild-essential would also bring dpkg-cross and
# its Perl modules, which can upgrade the machine's Perl.
packages=(cmake make lld qemu-user-static)
for arch in "${arches[@]}"; do packages+=("g++-$(tripletOf "$arch")"); done
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    updateLists
    "${sudo[@]}" "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The target's libtelnet, zlib and GoogleTest are static archives and
# headers: unpacked from their packages rather than installed, since
# installing another architecture's packages ties them to the machine's own
# versions (and would upgrade the machine's C library and zlib to match).
unpackLibraries() {
    local arch=$1 folder=$2 download
    [ -e "$folder/.unpacked" ] && return 0
    download=$(mktemp -d)
    local names=("libtelnet-dev:$arch" "zlib1g-dev:$arch" "libgtest-dev:$arch")
    # Into this user's own folder, as this user (not apt's unprivileged one).
    local fetch=("${apt[@]}" -o APT::Sandbox::User="$(id -un)" download -qq "${names[@]}")
    if ! (cd "$download" && "${fetch[@]}" 2>/dev/null); then
        updateLists
        (cd "$download" && "${fetch[@]}")
    fi
    rm -rf "$folder"
    mkdir -p "$folder"
    for deb in "$download"/*.deb; do dpkg-deb -x "$deb" "$folder"; done
    rm -rf "$download"
    touch "$folder/.unpacked"
}

# --- build and run ----------------------------------------------------------
# What the door may link on every target: the C library and nothing else
# (the C++ runtime, libtelnet and zlib are linked in; no maths library).
checkLinks() {
    local door=$1 needed
    needed=$(readelf -d "$door" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -v '^ld-linux' | tr '\n' ' ')
    if [ "$needed" != "libc.so.6 " ]; then
        echo "cross-check: $door needs $needed(only libc.so.6 and the loader are allowed)" >&2
        return 1
    fi
}

# On a 32-bit target, no C library call with a 32-bit time_t or file offset:
# each has a 64-bit name (__clock_gettime64, readdir64, __fstat64_time64 ...)
# that _TIME_BITS=64 and _FILE_OFFSET_BITS=64 select. (clock_gettime is
# not among them: the C++ runtime's steady_clock calls it, for a monotonic
# clock that counts from boot; the door reads the time of day itself.)
check64BitCalls() {
    local door=$1 narrow
    narrow=$(readelf --dyn-syms -W "$door" | awk '$7 == "UND" {print $8}' | sed 's/@.*//' |
        grep -xE 'clock_nanosleep|nanosleep|time|gettimeofday|localtime_r|localtime|gmtime_r|mktime|timegm|readdir|readdir_r|stat|fstat|lstat|fstatat|lseek|open|openat|creat|fcntl|ioctl|ppoll|pselect|select|setsockopt|getsockopt|recvmsg|sendmsg|utimensat|futimens|wait4|getrusage|sigtimedwait|timerfd_settime|truncate|ftruncate|mmap|pread|pwrite|fopen|getdents' || true)
    if [ -n "$narrow" ]; then
        echo "cross-check: $door calls the 32-bit forms of:" $narrow >&2
        return 1
    fi
}

excluded=$(IFS=:; echo "${skipped[*]}")
for arch in "${arches[@]}"; do
    triplet=$(tripletOf "$arch")
    libraries="$top/build-cross/libraries-$arch"
    build="$top/build-cross/$arch"
    unpackLibraries "$arch" "$libraries"
    echo "== $arch build"
    # No debugging information: nothing here reads it, and it is most of the compile time.
    cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/scripts/cross-toolchain.cmake" \
        -DTARQUELL_CROSS_ARCH="$arch" -DTARQUELL_CROSS_LIBRARIES="$libraries" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DTARQUELL_TESTS=ON >/dev/null
    cmake --build "$build" -j"$jobs" --target tarquell tarquell_tests
    checkLinks "$build/tarquell"
    [ "$arch" = armhf ] && check64BitCalls "$build/tarquell"
    emulator=("$(emulatorOf "$arch")" -L "/usr/$triplet")
    "${emulator[@]}" "$build/tarquell" --version >/dev/null

    echo "== $arch unit tests under qemu-user (left out: ${skipped[*]})"
    # Each suite in a process of its own, as many at once as there are
    # processors: qemu's start-up, most of a short test's time here, is paid
    # once a suite, and a failing suite's output is its own.
    logs=$(mktemp -d)
    suites=$(cd "$build/tests" && "${emulator[@]}" ./tarquell_tests --gtest_list_tests | sed -n 's/^\([^ ][^ ]*\)\..*/\1/p')
    export build logs excluded
    export emulatorWords="${emulator[*]}"
    if ! printf '%s\n' $suites | xargs -P "$jobs" -I{} bash -c '
            log="$logs/$(echo "$1" | tr / _)"
            cd "$build/tests" && $emulatorWords ./tarquell_tests --gtest_filter="$1.*-$excluded" --gtest_brief=1 >"$log" 2>&1 ||
                { cat "$log"; exit 1; }' _ {}; then
        rm -rf "$logs"
        echo "cross-check: $arch unit tests failed" >&2
        exit 1
    fi
    passed=$(cat "$logs"/* | sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\./\1/p' | awk '{n += $1} END {print n + 0}')
    rm -rf "$logs"
    echo "$arch: $passed tests passed"
done
echo "cross-check passed: ${arches[*]}"
