#!/usr/bin/env python3
"""make fuzz: runs every fuzz target of BUILD/fuzzers side by side for SECONDS each, on
its seeds (tests/fuzz/<target>) and its growing corpus (BUILD/fuzz/<target>/corpus), and
prints one line per target. A failing input stays in BUILD/fuzz/<target>/ beside a
.replay file with the command that runs it again; any finding makes the exit status 1.
    fuzz.py BUILD SECONDS"""
import os
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
FINDING = re.compile(r"^(crash|leak|timeout|oom)-")
# What names the fault in a target's log, best first.
VERDICTS = [re.compile(p) for p in (r"property broken: .*", r"ERROR: AddressSanitizer: .*",
                                    r"runtime error: .*", r"ERROR: libFuzzer: .*")]
ENV = {
    "ASAN_OPTIONS": "halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1",
    "UBSAN_OPTIONS": "halt_on_error=1:print_stacktrace=1",
}


def stats(log):
    found = dict(re.findall(r"^stat::(\w+):\s+(\d+)", log, re.M))
    return int(found.get("number_of_executed_units", 0)), int(found.get("average_exec_per_sec", 0))


def verdict(log):
    for pattern in VERDICTS:
        match = pattern.search(log)
        if match:
            return match.group(0).strip()
    return "no report in the log"


def main():
    build, seconds = Path(sys.argv[1]).resolve(), int(sys.argv[2])
    binaries = sorted((build / "fuzzers").glob("*_fuzz"))
    if not binaries:
        sys.exit("no fuzz targets in %s/fuzzers" % build)
    runs = []
    for binary in binaries:
        name = binary.name[:-len("_fuzz")]
        out = build / "fuzz" / name
        (out / "corpus").mkdir(parents=True, exist_ok=True)
        for old in out.iterdir():
            if FINDING.match(old.name):
                old.unlink()
        command = [str(binary), "-max_total_time=%d" % seconds, "-timeout=10",
                   "-print_final_stats=1", "-artifact_prefix=%s/" % out, str(out / "corpus"),
                   str(ROOT / "tests" / "fuzz" / name)]
        log = open(out / "log.txt", "w")
        runs.append((name, binary, out, log,
                     subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT,
                                      env=dict(os.environ, **ENV))))
    failed = False
    for name, binary, out, log, process in runs:
        process.wait()
        log.close()
        text = (out / "log.txt").read_text(errors="replace")
        executions, per_second = stats(text)
        corpus = len(list((out / "corpus").iterdir()))
        findings = sorted(p for p in out.iterdir() if FINDING.match(p.name))
        print("%-12s %9d executions %7d a second  corpus %5d  findings %d"
              % (name, executions, per_second, corpus, len(findings)))
        for finding in findings:
            replay = "%s %s" % (binary, finding)
            Path(str(finding) + ".replay").write_text(replay + "\n")
            print("  %s\n  replay: %s" % (verdict(text), replay))
        failed |= bool(findings) or process.returncode != 0
        if process.returncode != 0 and not findings:
            print("  %s (log: %s)" % (verdict(text), out / "log.txt"))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
