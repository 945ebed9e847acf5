#!/usr/bin/env python3
"""What a batch run of brisquen costs: wall time and peak memory, as medians.

Usage: run.py BINARY [ROUNDS]

Runs the program with standard output redirected to a file and no terminal, on
the example board, on a 30 KB log of short records (its last 15001 bytes all
whole records) and on a sparse log of more than 4 GiB with real records at its
end; beside each, the floor program (bench/floor.c: only the input and output
a run must do) and `tail -c 15001` of the same log, all interleaved round by
round so that the machine's drift falls on every case alike. Prints each
figure and its ratio to the floor's and to tail's. Prints figures only.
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
        floor = os.path.join(os.path.dirname(binary), "bench", "brisquen_floor")
        boards = (("example board", example), ("30 KB log", small), ("4 GiB sparse log", huge))
        cases = []
        for label, folder in boards:
            cases += [("run, " + label, [binary, "board.cfg"], folder),
                      ("floor, " + label, [floor, "board.cfg"], folder),
                      ("tail -c 15001, " + label, ["tail", "-c", "15001", "callers.log"], folder)]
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
        counts = {name: instructions(argv, cwd, os.path.join(tmp, "out")) for name, argv, cwd in cases}
        rss_med = {name: statistics.median(rss[name]) for name, _, _ in cases}
        print("%-22s %12s %10s %10s   %s" % ("instructions", "run", "floor", "tail", "run / floor, run / tail"))
        for label, _ in boards:
            run, flo, tail = counts["run, " + label], counts["floor, " + label], counts["tail -c 15001, " + label]
            if run and flo and tail:
                print("%-22s %12d %10d %10d   %.2f, %.2f" % (label, run, flo, tail, run / flo, run / tail))
            else:
                print("%-22s (valgrind is not installed)" % label)
        print()
        print("%-22s %12s %12s   (medians of %d interleaved rounds)" % ("ratios", "wall", "peak RSS", rounds))
        for label, _ in boards:
            for other in ("floor, ", "tail -c 15001, "):
                print("%-22s %12.2f %12.2f" % ("run / " + other.split(" ")[0].rstrip(",") + ", " + label.split(" ")[0],
                                              med["run, " + label] / med[other + label],
                                              rss_med["run, " + label] / rss_med[other + label]))

if __name__ == "__main__":
    main()
