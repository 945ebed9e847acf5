#!/usr/bin/env python3
"""What a batch run of brisquen costs: wall time and peak memory, as medians.

Usage: run.py BINARY [ROUNDS]

Runs the program with standard output redirected to a file and no terminal, on
the example board, on a 30 KB log and on a sparse log of more than 4 GiB with
real records at its end, and `tail -c 15001` of the same logs into a file, all
interleaved round by round so that the machine's drift falls on every case
alike. Prints figures only.
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "examples")
MEASURE = None


def record(n):
    name = "CALLER NUMBER %d" % n
    return ("**************** CALLER #%d ****************\r\n"
            "  %s called on 12-23-26 at 10:%02d at 9600 baud.\r\n"
            "  Read 3 messages in area 1 (Local)\r\n"
            "  %s off at 11:%02d\r\n"
            "--------------------------------------------\r\n" % (n, name, n % 60, name, n % 60)).encode()


def board(folder, log_bytes=None, sparse_size=None):
    os.makedirs(folder)
    with open(os.path.join(folder, "board.cfg"), "wb") as f:
        f.write(b"Bench Board\r\ncallers.log\r\nlastcall.txt\r\nlastcall.ans\r\n15\r\nYES\r\n")
    path = os.path.join(folder, "callers.log")
    if sparse_size is None:
        with open(path, "wb") as f:
            f.write(log_bytes)
    else:
        tail = b"".join(record(n) for n in range(1, 200))
        with open(path, "wb") as f:
            f.truncate(sparse_size - len(tail))
            f.seek(0, os.SEEK_END)
            f.write(tail)
    return folder


def measure(argv, cwd, stdout_path):
    """Wall seconds and peak KiB of one run, taken by the small launcher."""
    out = subprocess.run([MEASURE, stdout_path] + argv, cwd=cwd, check=True, capture_output=True, text=True).stdout
    wall_ns, peak_kib, status = (int(x) for x in out.split())
    if status != 0:
        sys.exit("%s exited with %d" % (argv[0], status))
    return wall_ns / 1e9, peak_kib


def instructions(argv, cwd, stdout_path):
    """Instructions one run executes, counted by callgrind (repeatable on a busy
    machine); None when valgrind is not installed."""
    if shutil.which("valgrind") is None:
        return None
    with open(stdout_path, "wb") as out:
        result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + argv,
                                cwd=cwd, stdout=out, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
    found = re.search(r"Collected : (\d+)", result.stderr)
    return int(found.group(1)) if found else None


def main():
    global MEASURE
    binary = os.path.abspath(sys.argv[1])
    MEASURE = os.path.join(os.path.dirname(binary), "bench", "brisquen_measure")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 41
    with tempfile.TemporaryDirectory(prefix="brisquen-bench-") as tmp:
        example = board(os.path.join(tmp, "example"), open(os.path.join(EXAMPLES, "callers.log"), "rb").read())
        log30k = b"".join(record(n) for n in range(1, 400))[:30000]
        small = board(os.path.join(tmp, "log30k"), log30k)
        huge = board(os.path.join(tmp, "log4g"), sparse_size=(4 << 30) + 4321)
        cases = [
            ("run, example board", [binary, "board.cfg"], example),
            ("run, 30 KB log", [binary, "board.cfg"], small),
            ("run, 4 GiB sparse log", [binary, "board.cfg"], huge),
            ("tail -c 15001, example log", ["tail", "-c", "15001", "callers.log"], example),
            ("tail -c 15001, 4 GiB log", ["tail", "-c", "15001", "callers.log"], huge),
        ]
        walls = {name: [] for name, _, _ in cases}
        rss = {name: [] for name, _, _ in cases}
        for _ in range(3):  # warm the caches
            for name, argv, cwd in cases:
                measure(argv, cwd, os.path.join(tmp, "out"))
        for _ in range(rounds):
            for name, argv, cwd in cases:
                wall, peak = measure(argv, cwd, os.path.join(tmp, "out"))
                walls[name].append(wall)
                rss[name].append(peak)
        print("%-30s %12s %14s" % ("case (%d rounds, medians)" % rounds, "wall ms", "peak RSS KiB"))
        med = {}
        for name, _, _ in cases:
            med[name] = statistics.median(walls[name])
            print("%-30s %12.3f %14d" % (name, med[name] * 1000, statistics.median(rss[name])))
        print("ratio 4 GiB run / example run:         %.2f" % (med["run, 4 GiB sparse log"] / med["run, example board"]))
        print()
        # The goals: a run costs no more than `tail -c 15001` of its log.
        counts = {name: instructions(argv, cwd, os.path.join(tmp, "out")) for name, argv, cwd in cases}
        rss_med = {name: statistics.median(rss[name]) for name, _, _ in cases}
        print("%-30s %8s %8s %8s" % ("run / tail -c 15001 of its log", "wall", "RSS", "instr."))
        for run, tail in (("run, example board", "tail -c 15001, example log"),
                          ("run, 4 GiB sparse log", "tail -c 15001, 4 GiB log")):
            ratio = "%8.2f" % (counts[run] / counts[tail]) if counts[run] and counts[tail] else "%8s" % "-"
            print("%-30s %8.2f %8.2f %s" % (run.replace("run, ", ""), med[run] / med[tail],
                                            rss_med[run] / rss_med[tail], ratio))
        if counts["run, example board"]:
            print("instructions: example run %d, its tail %d; 30 KB run %d" % (
                counts["run, example board"], counts["tail -c 15001, example log"], counts["run, 30 KB log"]))

if __name__ == "__main__":
    main()
