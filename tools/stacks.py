"""High-water marks of the game's two thread stacks in a running machine. The stacks live
in zero-initialised storage and grow down from their top, so the bytes still zero at their
low end have never been used (a pushed zero word may hide a little more use)."""
import subprocess

STACKS = {"game": "game_stack", "updater": "game.updater_stack"}


def addresses(elf):
    """{name: (address, size)} of each stack, from the image's debug information."""
    args = []
    for expr in STACKS.values():
        args += ["-ex", "print/x (unsigned)&%s" % expr, "-ex", "print sizeof(%s)" % expr]
    out = subprocess.run(["gdb", "-batch", "-nx"] + args + [elf], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, check=True).stdout.decode().split()
    values = [out[i + 2] for i in range(0, len(out), 3)]
    return {name: (int(values[2 * i], 16), int(values[2 * i + 1]))
            for i, name in enumerate(STACKS)}


def high_water(machine, elf):
    """{name: (bytes used at most, size)} of each stack."""
    marks = {}
    for name, (address, size) in addresses(elf).items():
        data = machine.memory(address, size)
        unused = len(data) - len(data.lstrip(b"\0"))
        marks[name] = (size - unused, size)
    return marks


def report(marks):
    return ", ".join("%s stack %d of %d bytes" % (name, used, size)
                     for name, (used, size) in marks.items())
