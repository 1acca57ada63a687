#!/usr/bin/env python3
"""make coverage: runs the unit tests and every fuzz target over its seeds and the corpus
make fuzz grew, all built with clang's source-based coverage in BUILD/coverage-build,
writes the HTML report to BUILD/coverage/index.html and prints the lines and branches
covered in each folder of the kernel. It shows what nothing reaches; it checks no figure.
    coverage.py BUILD"""
import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
FOLDERS = ["boot", "machine", "interrupts", "threads", "sync", "devices", "game"]


def run(command, profile, **kwargs):
    env = dict(os.environ, LLVM_PROFILE_FILE=str(profile))
    subprocess.run(command, env=env, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, **kwargs)


def main():
    build = Path(sys.argv[1]).resolve()
    binaries = build / "coverage-build"
    profiles = binaries / "profiles"
    shutil.rmtree(profiles, ignore_errors=True)
    profiles.mkdir()
    programs = [binaries / "unit_tests"]
    print("unit tests ...")
    run([str(programs[0])], profiles / "unit-%p.profraw")
    for target in sorted(binaries.glob("*_fuzz")):
        name = target.name[:-len("_fuzz")]
        corpora = [ROOT / "tests" / "fuzz" / name, build / "fuzz" / name / "corpus"]
        corpora = [str(c) for c in corpora if c.is_dir()]
        print("fuzz target %s over %s ..." % (name, " and ".join(corpora)))
        run([str(target), "-runs=0"] + corpora, profiles / ("%s-%%p.profraw" % name))
        programs.append(target)
    merged = binaries / "merged.profdata"
    subprocess.run(["llvm-profdata", "merge", "-sparse", "-o", str(merged)]
                   + [str(p) for p in profiles.iterdir()], check=True)
    objects = [str(programs[0])] + ["-object=%s" % p for p in programs[1:]]
    sources = [str(ROOT / f) for f in FOLDERS]
    report = build / "coverage"
    shutil.rmtree(report, ignore_errors=True)
    # Every fuzz target has an LLVMFuzzerTestOneInput of its own, and llvm-cov warns of each
    # such name whose counters differ between the programs; the kernel's code is one library.
    subprocess.run(["llvm-cov", "show"] + objects
                   + ["-instr-profile=%s" % merged, "-format=html", "-show-branches=count",
                      "-output-dir=%s" % report]
                   + sources, check=True, stderr=subprocess.DEVNULL)
    exported = subprocess.run(["llvm-cov", "export", "-summary-only"] + objects
                              + ["-instr-profile=%s" % merged] + sources,
                              check=True, capture_output=True, text=True).stdout
    totals = {f: [0, 0, 0, 0] for f in FOLDERS}
    for entry in json.loads(exported)["data"][0]["files"]:
        folder = Path(entry["filename"]).relative_to(ROOT).parts[0]
        lines, branches = entry["summary"]["lines"], entry["summary"]["branches"]
        t = totals[folder]
        t[0] += lines["covered"]
        t[1] += lines["count"]
        t[2] += branches["covered"]
        t[3] += branches["count"]
    print("\n%-12s %17s %19s" % ("folder", "lines", "branches"))
    for folder in FOLDERS + ["all"]:
        t = totals[folder] if folder != "all" else [sum(x) for x in zip(*totals.values())]
        share = lambda a, b: 100.0 * a / b if b else 0.0
        print("%-12s %5d/%5d %5.1f%% %5d/%5d %5.1f%%"
              % (folder, t[0], t[1], share(t[0], t[1]), t[2], t[3], share(t[2], t[3])))
    print("\nreport: %s" % (report / "index.html"))


if __name__ == "__main__":
    main()
