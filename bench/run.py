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
        print("ratio example run / tail of its log:   %.2f" % (med["run, example board"] / med["tail -c 15001, example log"]))
        print("ratio 4 GiB run / tail of its log:     %.2f" % (med["run, 4 GiB sparse log"] / med["tail -c 15001, 4 GiB log"]))


if __name__ == "__main__":
    main()
