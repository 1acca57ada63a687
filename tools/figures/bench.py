"""Runs every benchmark image of a build directory and prints what each measures and
reports, line by line as the image measures.

Each build/bench-*.elf runs under `-icount shift=0`, where the processor executes one
instruction per nanosecond of virtual time and rdtsc counts executed instructions. The
figures are printed, never judged; only an image that does not finish fails the run.
"""
import glob
import os
import re
import subprocess
import sys
import threading
import time

from tools.machines.tidy import end_process, keep_tidy
from tools.run import run_image

SUMMARY = re.compile(r"^(\d+) passed, (\d+) failed$")


def subject(image):
    """The first words of the benchmark's source, up to the first comma or full stop."""
    name = os.path.basename(image)[len("bench-"):-len(".elf")]
    source = os.path.join(run_image.ROOT, "tests", "bench", name + ".cc")
    words = []
    for line in open(source):
        if run_image.QEMU_ARGS.match(line):
            continue
        if not line.startswith("//"):
            break
        words.append(line[2:].strip())
    return re.split(r"[.,](?:\s|$)", " ".join(words))[0]


def run(image, timeout=300):
    """Streams the image's figures; returns whether it finished with its checks passed."""
    qemu = subprocess.Popen(run_image.command(image, ["-icount", "shift=0"]),
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            errors="replace")
    timer = threading.Timer(timeout, qemu.kill)
    timer.start()
    summary = None
    try:
        for line in qemu.stdout:
            match = SUMMARY.match(line.strip())
            if match:
                summary = match
            else:
                print("  " + line.rstrip(), flush=True)
        status = qemu.wait()
    finally:
        timer.cancel()
        end_process(qemu)
    if summary and summary.group(2) != "0":
        print("  %s of its checks failed" % summary.group(2))
    return status in (1, 3) and summary is not None


def main():
    keep_tidy()
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(run_image.ROOT, "build")
    images = sorted(glob.glob(os.path.join(build, "bench-*.elf")))
    if not images:
        print("no benchmark images in %s" % build)
        return 1
    print("Benchmarks in QEMU under -icount shift=0: one instruction per nanosecond of\n"
          "virtual time, so rdtsc differences count executed instructions.")
    unfinished = []
    for i, image in enumerate(images, 1):
        name = os.path.basename(image)
        print("\n[%d/%d] %s: %s" % (i, len(images), name, subject(image)), flush=True)
        started = time.monotonic()
        if run(image):
            print("  (%.1f s)" % (time.monotonic() - started))
        else:
            print("  %s did not finish" % name)
            unfinished.append(image)
    return 1 if unfinished else 0


if __name__ == "__main__":
    sys.exit(main())
