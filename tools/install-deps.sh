#!/bin/sh
# Installs the Debian packages the build, the emulator runs and the tests need,
# but only those that are missing; uses sudo when not run as root.
set -e
packages="cmake make g++ g++-multilib gcc-multilib libgtest-dev googletest qemu-system-x86 \
grub-pc-bin grub-common xorriso mtools gdb python3 python3-pytest"
# On a desktop, QEMU's window; without it QEMU would run with no screen at all.
[ -n "$DISPLAY" ] && packages="$packages qemu-system-gui"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
if [ "$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends $missing
