#!/usr/bin/env bash
# Runs each fuzz target for a bounded time on a copy of its seed corpus.
# Usage: fuzz/run.sh BUILD-DIR SECONDS. A finding fails the script.
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
for target in run disk numbers; do
  work="$build/corpus-$target"
  mkdir -p "$work"
  echo "fuzzing $target for ${seconds}s"
  set +e
  "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/$target-" "$work" "$here/corpus/$target" >"$build/$target.log" 2>&1
  status=$?
  set -e
  grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|==[0-9]+==|SUMMARY|artifact_prefix|Test unit written)' "$build/$target.log" || true
  if [ "$status" -ne 0 ]; then
    echo "fuzz target $target failed (status $status)"
    tail -n 60 "$build/$target.log"
    exit 1
  fi
done
