#!/bin/sh
# Checks for the tools that the named groups need (every group but the window when none
# is named) and installs only what is missing: on Debian with apt-get (through sudo when
# not root), one line saying what and why; elsewhere it names what is missing and stops.
#   tools/make/install-deps.sh build qemu
set -e

# group  check  Debian package  what it is for
# A check is cmd:NAME (a command on PATH), file:PATH, py:MODULE (the build's python3 can
# import it), m32 (g++ links 32-bit programs), fuzzer (clang links a 32-bit fuzz target) or
# gtk (QEMU can open a window).
table='
build   cmd:cmake                           cmake            the build system
build   cmd:make                            make             the build system
build   cmd:g++                             g++              the compiler
build   m32                                 g++-multilib     32-bit compiling
iso     cmd:grub-mkrescue                   grub-common      the GRUB medium
iso     file:/usr/lib/grub/i386-pc/moddep.lst grub-pc-bin    GRUB for PC BIOS
iso     cmd:xorriso                         xorriso          the GRUB medium
iso     cmd:mformat                         mtools           the GRUB medium
qemu    cmd:qemu-system-i386                qemu-system-x86  the emulator
qemu    py:sys                              python3          the emulator launcher
window  gtk                                 qemu-system-gui  the QEMU window
debug   cmd:gdb                             gdb              the debugger
record  cmd:qemu-img                        qemu-utils       the snapshot image of records
build   file:/usr/src/googletest/CMakeLists.txt googletest   the host unit tests (CMake reads them)
e2e     py:pytest                           python3-pytest   the end-to-end tests
test    cmd:tmux                            tmux             the terminal-mode test
test    cmd:gdb                             gdb              the debugger tests
test    cmd:clang++                         clang            the guard-rule analysis
test    cmd:clang-format                    clang-format     the format check
test    py:flake8                           python3-flake8   the Python check
fuzz    cmd:clang++                         clang            the fuzz targets
fuzz    fuzzer                              libclang-rt-dev  libFuzzer and the sanitizers for clang
coverage cmd:llvm-cov                       llvm             make coverage
coverage cmd:llvm-profdata                  llvm             make coverage
format  cmd:clang-format                    clang-format     make format
web     cmd:node                            nodejs           building the page, v86 under Node
web     cmd:npm                             npm              fetching v86
web     file:/usr/share/seabios/bios.bin    seabios          the BIOS images of v86
browser cmd:chromium                        chromium         the browser test
pictures py:PIL                             python3-pil      the pictures of make screenshot
bochs   cmd:bochs                           bochs            make run-bochs and its test
bochs   file:/usr/share/bochs/BIOS-bochs-latest bochsbios    the BIOS of Bochs
bochs   file:/usr/share/vgabios/vgabios.bin vgabios          the VGA BIOS of Bochs
bochs   file:/usr/lib/x86_64-linux-gnu/bochs/plugins/libbx_term_gui.so bochs-term Bochs in a terminal
bochs   cmd:screen                          screen           watching Bochs in a terminal
bochs-window file:/usr/lib/x86_64-linux-gnu/bochs/plugins/libbx_x_gui.so bochs-x the Bochs window
'

python="${PYTHON:-/usr/bin/python3}"

# The host tests are 32-bit C++ programs: their headers (<cstddef> pulls in the 32-bit
# bits/c++config.h, <cstdint> the 32-bit C library's) and a libstdc++ symbol must link.
links_m32() {
    command -v g++ >/dev/null 2>&1 || return 1
    probe="$(mktemp -d)"
    printf '%s\n' '#include <cstddef>' '#include <cstdint>' '#include <new>' \
        'int main() { std::size_t n = sizeof(std::uint64_t); return !new (std::nothrow) char[n]; }' \
        >"$probe/m32.cc"
    g++ -m32 "$probe/m32.cc" -o "$probe/m32" >/dev/null 2>&1
    ok=$?
    rm -rf "$probe"
    return $ok
}

# A fuzz target needs clang's libFuzzer and sanitizer run-times for 32-bit programs.
links_fuzzer() {
    command -v clang++ >/dev/null 2>&1 || return 1
    probe="$(mktemp -d)"
    printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
        'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' \
        >"$probe/fuzz.cc"
    clang++ -m32 -fsanitize=fuzzer,address,undefined "$probe/fuzz.cc" -o "$probe/fuzz" >/dev/null 2>&1
    ok=$?
    rm -rf "$probe"
    return $ok
}

present() {
    case "$1" in
    cmd:*) command -v "${1#cmd:}" >/dev/null 2>&1 ;;
    file:*) [ -e "${1#file:}" ] ;;
    py:*) "$python" -c "import ${1#py:}" >/dev/null 2>&1 ;;
    m32) links_m32 ;;
    fuzzer) links_fuzzer ;;
    gtk) qemu-system-i386 -display help 2>/dev/null | grep -qx gtk ;;
    esac
}

name() {
    case "$1" in
    py:sys) echo "$python" ;;
    py:*) echo "python module ${1#py:}" ;;
    m32) echo "32-bit C++ libraries" ;;
    fuzzer) echo "clang's libFuzzer" ;;
    gtk) echo "QEMU's gtk display" ;;
    *) echo "${1#*:}" ;;
    esac
}

# Prints "package|what it is for|check" for each missing tool of the groups in $1.
missing() {
    echo "$table" | while read -r group check package why; do
        case " $1 " in *" $group "*) ;; *) continue ;; esac
        present "$check" || echo "$package|$why|$(name "$check")"
    done | sort -u -t'|' -k1,1
}

groups="$*"
[ -n "$groups" ] || groups="$(echo "$table" | awk 'NF && $1 !~ /window$/ {print $1}' | sort -u | tr '\n' ' ')"
lack="$(missing "$groups")"
[ -z "$lack" ] && exit 0

packages="$(echo "$lack" | cut -d'|' -f1 | tr '\n' ' ')"
reasons="$(echo "$lack" | awk -F'|' '{printf "%s%s (%s)", (NR > 1 ? ", " : ""), $1, $2}')"
if ! command -v apt-get >/dev/null 2>&1; then
    echo "$lack" | awk -F'|' '{printf "missing: %s (%s; Debian package %s)\n", $3, $2, $1}' >&2
    echo "no apt-get on this host: install them with its package manager (README: Building elsewhere), then run make again" >&2
    exit 1
fi
if [ "$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi
echo "installing $reasons"
log="$(mktemp)"
export DEBIAN_FRONTEND=noninteractive
if ! { $sudo apt-get update -qq && $sudo apt-get install -y -qq --no-install-recommends $packages; } >"$log" 2>&1 </dev/null; then
    tail -n 20 "$log" >&2
    echo "apt-get could not install $packages (whole log: $log)" >&2
    exit 1
fi
rm -f "$log"
lack="$(missing "$groups")"
if [ -n "$lack" ]; then
    echo "still missing after apt-get: $(echo "$lack" | cut -d'|' -f3 | tr '\n' ' ')" >&2
    exit 1
fi
