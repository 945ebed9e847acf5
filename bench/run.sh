#!/usr/bin/env bash
# The benchmarks: a whole run measured from outside, then the micro-benchmarks.
# Usage: bench/run.sh BUILD-DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
python3 "$here/run.py" "$build/brisquen" "${ROUNDS:-41}"
echo
"$build/bench/brisquen_micro" --benchmark_min_time=0.2
