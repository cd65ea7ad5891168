#!/usr/bin/env bash
# Installs what building and testing the door needs on Debian, when missing.
# Usage: scripts/setup-debian.sh [run|test]   (default: test)
set -euo pipefail

purpose=${1:-test}
# man-db: `man tarquell` once the door is installed.
# lld: the door's link, with its functions in the order scripts/function-order.txt gives.
packages=(cmake g++ make lld libtelnet-dev zlib1g-dev man-db)
if [ "$purpose" = test ]; then
    packages+=(libgtest-dev tmux python3 python3-pyte faketime procps clang libclang-rt-dev groff-base strace valgrind)
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
