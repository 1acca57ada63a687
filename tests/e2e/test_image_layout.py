"""The product images as a Multiboot loader reads them: a 32-bit ELF executable with one
loadable segment at physical and virtual 0x100000, entered at its first byte, where a
5-byte relative jump and three NOPs lead over the Multiboot header 8 bytes in; GRUB's
own checker accepts them."""
import os
import struct
import subprocess

import pytest

from tools.machines.paths import image

LOAD = 0x100000
PT_LOAD = 1
MAGIC, FLAGS = 0x1BADB002, 0x00000003


def segments(data):
    assert data[:4] == b"\x7fELF", "not an ELF file"
    assert data[4] == 1 and data[5] == 1, "not 32-bit little-endian"
    e_type, e_machine, _, e_entry, e_phoff = struct.unpack_from("<HHIII", data, 16)
    e_phentsize, e_phnum = struct.unpack_from("<HH", data, 42)
    assert (e_type, e_machine) == (2, 3), "not an i386 executable"
    headers = [struct.unpack_from("<8I", data, e_phoff + i * e_phentsize) for i in range(e_phnum)]
    return e_entry, [h for h in headers if h[0] == PT_LOAD]


@pytest.fixture(params=["kernel.elf", "demo.elf"])
def elf(request):
    path = image(request.param)
    assert os.path.exists(path), "build %s first" % request.param
    with open(path, "rb") as f:
        return path, f.read()


def test_one_segment_at_1_mib_entered_at_its_first_byte(elf):
    path, data = elf
    entry, loads = segments(data)
    assert len(loads) == 1, "loadable segments: %r" % loads
    _, offset, vaddr, paddr, filesz, memsz, _, _ = loads[0]
    assert (vaddr, paddr) == (LOAD, LOAD)
    assert entry == LOAD
    assert memsz >= filesz > 0
    print("\n%s: %d bytes of file, %d bytes loaded (%d of them zero-initialised)"
          % (os.path.basename(path), len(data), memsz, memsz - filesz))


def test_jump_and_nops_lead_over_the_multiboot_header(elf):
    _, data = elf
    _, loads = segments(data)
    offset, filesz = loads[0][1], loads[0][4]
    code = data[offset:offset + filesz]
    assert code[0] == 0xE9, "the first instruction is a near jump with a 32-bit offset"
    target = LOAD + 5 + struct.unpack_from("<i", code, 1)[0]
    assert LOAD + 20 <= target < LOAD + filesz, "the jump lands behind the header: %#x" % target
    assert code[5:8] == b"\x90\x90\x90"
    magic, flags, checksum = struct.unpack_from("<3I", code, 8)
    assert (magic, flags) == (MAGIC, FLAGS)
    assert (magic + flags + checksum) & 0xFFFFFFFF == 0 and checksum == 0xE4524FFB
    header_at = offset + 8
    assert header_at % 4 == 0 and header_at + 12 <= 8192, "the loader looks in the first 8 KiB"


def test_grub_accepts_it_as_multiboot(elf):
    path, _ = elf
    result = subprocess.run(["grub-file", "--is-x86-multiboot", path])
    assert result.returncode == 0, "grub-file rejects %s" % path
