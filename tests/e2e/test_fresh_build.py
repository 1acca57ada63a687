"""The page's build from a clean build folder under make -j, as `make serve` runs it on a
fresh checkout: each step has what it needs before it starts (the stripped images went
into build/web while another step was still making the folder)."""
import os
import subprocess

from tools.machines.paths import ROOT
from tools.machines.tidy import make_dir, process_tree, remove_dir


def test_make_j_web_from_clean_builds_every_file_of_the_page():
    build = make_dir("fresh-build-")
    try:
        # A make of its own, not a sub-make of the one that runs the tests.
        env = {k: v for k, v in os.environ.items() if not k.startswith("MAKE")}
        with process_tree(["make", "-j8", "web", "BUILD=" + build], env=env, cwd=ROOT,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT) as proc:
            out = proc.communicate(timeout=600)[0].decode(errors="replace")
        assert proc.returncode == 0, out[-3000:]
        page = set(os.listdir(os.path.join(build, "web")))
        assert {"index.html", "main.js", "kernel.elf", "demo.elf", "libv86.mjs", "v86.wasm",
                "bios.bin", "vgabios.bin"} <= page, sorted(page)
    finally:
        remove_dir(build)
