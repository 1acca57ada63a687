"""The dependency check on hosts that lack a tool: a PATH of links to every command of
this host but the missing one. With apt-get (a stand-in that only notes its calls) it
installs just the missing package and says so in one line; without apt-get it names
what is missing and stops, and so does a make target before it starts anything."""
import os
import subprocess

import pytest

from tools.machines.paths import BUILD, ROOT

FAKE_APT = """#!/bin/sh
echo "$@" >> "%s"
"""
# Not root: sudo would reset PATH to the real apt-get.
FAKE_SUDO = """#!/bin/sh
exec "$@"
"""


def host_without(tmp_path, missing, fake_apt):
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    for d in os.environ["PATH"].split(":") + ["/usr/sbin", "/sbin"]:
        if not os.path.isdir(d):
            continue
        for name in os.listdir(d):
            link, target = bin_dir / name, os.path.join(d, name)
            if name in missing or name == "apt-get" or os.path.isdir(target):
                continue
            if not os.path.lexists(link):
                link.symlink_to(target)
    calls = tmp_path / "apt-calls"
    if fake_apt:
        for name, text in (("apt-get", FAKE_APT % calls), ("sudo", FAKE_SUDO)):
            (bin_dir / name).unlink(missing_ok=True)
            (bin_dir / name).write_text(text)
            (bin_dir / name).chmod(0o755)
    env = dict(os.environ, PATH=str(bin_dir))
    env.pop("DISPLAY", None)
    return env, calls


def check(env, *groups):
    return subprocess.run([os.path.join(ROOT, "tools", "make", "install-deps.sh")] + list(groups),
                          env=env, capture_output=True, text=True, stdin=subprocess.DEVNULL)


# (missing commands, groups checked, packages apt-get is asked for)
CASES = [
    ((), ("build", "qemu", "debug"), None),
    (("qemu-system-i386",), ("build", "qemu"), "qemu-system-x86"),
    (("gdb", "tmux"), ("debug", "test"), "gdb tmux"),
]


@pytest.mark.parametrize("missing, groups, packages", CASES)
def test_apt_installs_only_what_is_missing_in_one_line(tmp_path, missing, groups, packages):
    env, calls = host_without(tmp_path, missing, fake_apt=True)
    result = check(env, *groups)
    if packages is None:
        assert result.returncode == 0 and result.stdout == "" and result.stderr == ""
        assert not calls.exists(), "apt-get runs only for what is missing"
        return
    said = result.stdout.splitlines()
    assert len(said) == 1 and said[0].startswith("installing "), result.stdout
    for package in packages.split():
        assert package in said[0]
    installs = [c.split() for c in calls.read_text().splitlines() if "install" in c.split()]
    assert len(installs) == 1 and installs[0][-len(packages.split()):] == packages.split()
    # The stand-in installed nothing, so the check says what is still missing.
    assert result.returncode != 0 and "still missing" in result.stderr


@pytest.mark.parametrize("missing, groups, packages", CASES[1:])
def test_without_apt_the_missing_tools_are_named(tmp_path, missing, groups, packages):
    env, _ = host_without(tmp_path, missing, fake_apt=False)
    result = check(env, *groups)
    assert result.returncode != 0 and result.stdout == ""
    for tool, package in zip(missing, packages.split()):
        assert "missing: %s" % tool in result.stderr and package in result.stderr
    assert "no apt-get" in result.stderr


# g++ without its 32-bit part, as most developers' machines have it: it names the 64-bit
# libstdc++ when asked for -m32's, and a 32-bit program does not compile.
GXX_WITHOUT_MULTILIB = """#!/bin/sh
case " $* " in
*" -m32 "*-print-file-name=*) echo /usr/lib/gcc/x86_64-linux-gnu/12/libstdc++.so ;;
*" -m32 "*) echo "bits/c++config.h: No such file or directory" >&2; exit 1 ;;
*) exec %s "$@" ;;
esac
"""


def test_a_compiler_without_its_32_bit_libraries_gets_them(tmp_path):
    env, calls = host_without(tmp_path, ("g++",), fake_apt=True)
    gxx = tmp_path / "bin" / "g++"
    gxx.write_text(GXX_WITHOUT_MULTILIB % subprocess.check_output(
        ["sh", "-c", "command -v g++"], text=True).strip())
    gxx.chmod(0o755)
    result = check(env, "build")
    assert result.stdout.splitlines() == ["installing g++-multilib (32-bit compiling)"], \
        result.stdout + result.stderr
    assert calls.read_text().split()[-1] == "g++-multilib"


def test_a_make_target_stops_before_qemu_and_names_it(tmp_path):
    env, _ = host_without(tmp_path, ("qemu-system-i386",), fake_apt=False)
    # The build is what make test has just done; only run-nox's own recipe runs.
    result = subprocess.run(["make", "-s", "-o", "all", "BUILD=" + BUILD, "run-nox"], cwd=ROOT,
                            env=env, capture_output=True, text=True, stdin=subprocess.DEVNULL,
                            timeout=60)
    assert result.returncode != 0
    assert "missing: qemu-system-i386" in result.stderr, result.stderr
    assert "QEMU" not in result.stdout, "nothing started"
