#!/bin/sh
# Runs the README's commands as a new user would, on fresh Debian root file systems:
# Debian 13, Debian 12, and Debian 12 that has g++ before anything else. Each root is
# made with debootstrap, gets a clone of this checkout's HEAD, and runs `make test` as
# root with a clean environment; then `make run` in an 80x25 tmux pane must show the
# game. Not part of `make test`: it takes a while and needs root and a Debian mirror.
#   tools/make/fresh-roots.sh [--setup|--test] DIR [trixie bookworm bookworm-gxx]
# --setup only makes the roots, --test only runs the commands in roots made before.
# ROOT_HOOK, when set, is run with ROOT=<root> after debootstrap (a site's own set-up,
# such as a certificate authority that this network needs).
set -eu
[ "$(id -u)" = 0 ] || { echo "fresh-roots: needs root (debootstrap, chroot)" >&2; exit 1; }
phase=both
case "${1:-}" in --setup) phase=setup; shift ;; --test) phase=test; shift ;; esac
[ $# -ge 1 ] || { echo "usage: $0 [--setup|--test] DIR [trixie bookworm bookworm-gxx]" >&2; exit 2; }
dir="$(realpath -m "$1")"; shift
[ $# -gt 0 ] || set -- trixie bookworm bookworm-gxx
project="$(git -C "$(dirname "$0")" rev-parse --show-toplevel)"
mirror="${MIRROR:-http://deb.debian.org/debian}"
mkdir -p "$dir"

# Runs a command in the root inside a mount namespace of its own, so that the mounts go
# with it however it ends.
in_root() {
    root="$1"; shift
    unshare -m --propagation private sh -c '
        r="$1"; shift
        mount -t proc proc "$r/proc"; mount --rbind /sys "$r/sys"; mount --rbind /dev "$r/dev"
        mount -t tmpfs tmpfs "$r/tmp"; mount -t tmpfs tmpfs "$r/dev/shm"
        exec chroot "$r" /usr/bin/env -i HOME=/root TERM="${TERM:-xterm}" LANG=C.UTF-8 \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"' \
        sh "$root" "$@"
}

make_root() {
    name="$1"; root="$dir/$name"
    case "$name" in trixie) suite=trixie ;; bookworm*) suite=bookworm ;;
        *) echo "fresh-roots: unknown root $name" >&2; return 2 ;; esac
    rm -rf "$root"
    debootstrap --variant=minbase --include=make,git,ca-certificates,sudo \
        "$suite" "$root" "$mirror" >"$dir/$name.debootstrap.log" 2>&1
    [ -z "${ROOT_HOOK:-}" ] || ROOT="$root" sh -c "$ROOT_HOOK"
    if [ "$name" = bookworm-gxx ]; then
        in_root "$root" sh -c 'apt-get update -qq && apt-get install -y -qq g++' \
            >"$dir/$name.gxx.log" 2>&1
    fi
    git clone -q "$project" "$root/root/project"
}

run_root() {
    name="$1"; root="$dir/$name"
    start=$(date +%s)
    set +e
    in_root "$root" sh -c 'cd /root/project && make test' </dev/null >"$dir/$name.test.log" 2>&1
    rc=$?
    set -e
    echo "$name: make test exit $rc after $(( $(date +%s) - start )) s:" \
        "$(grep -E 'tests passed|tests failed' "$dir/$name.test.log" | tail -n 1)"
    session="fresh-$name-$$"
    tmux new-session -d -s "$session" -x 80 -y 25
    trap 'tmux kill-session -t "$session" 2>/dev/null' EXIT
    tmux send-keys -t "$session" "unshare -m --propagation private sh -c 'mount -t proc proc $root/proc; mount --rbind /dev $root/dev; mount -t tmpfs tmpfs $root/tmp; exec chroot $root /usr/bin/env -i HOME=/root TERM=screen PATH=/usr/sbin:/usr/bin:/sbin:/bin sh -c \"cd /root/project && make run\"'" Enter
    seen=no
    for _ in $(seq 240); do
        sleep 1
        if tmux capture-pane -p -t "$session" | grep -q "(s)piel starten"; then seen=yes; break; fi
    done
    tmux capture-pane -p -t "$session" >"$dir/$name.run.txt"
    tmux send-keys -t "$session" C-a x
    sleep 2
    tmux kill-session -t "$session" 2>/dev/null || true
    trap - EXIT
    echo "$name: make run showed the game: $seen (screen in $dir/$name.run.txt)"
}

[ "$phase" = test ] || for name in "$@"; do make_root "$name"; done
[ "$phase" = setup ] || for name in "$@"; do run_root "$name"; done
