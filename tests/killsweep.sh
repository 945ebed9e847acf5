#!/usr/bin/env bash
# Kill sweep: runs the program under strace, killing it (SIGKILL) at each
# occurrence of every call that writes, cuts, flushes, renames, links, removes
# or closes, on the example board with yesterday's bulletins in place: one
# board with a plain bulletin and one reached through a symbolic link, one with
# a bulletin that has a second hard link. After each killed run every bulletin
# must be yesterday's or today's byte for byte, the caller log and the
# configuration unchanged, the links still links; a normal run after it must
# write today's bulletins and leave no new file of the killed run behind.
#
# Usage: tests/killsweep.sh PROGRAM     (exit 77, skipped, when strace is missing)
set -u

bulletins=(lastcall.txt lastcall.ans)

# Yesterday or today, byte for byte, and each link as it was.
judge() {
  local board=$1 run=$2 reference=$3 when=$4 b
  for b in "${bulletins[@]}"; do
    if ! cmp -s "$board/$b" "$run/$b" && ! cmp -s "$reference/$b" "$run/$b"; then why+=("$b torn $when"); fi
    if [ -L "$board/$b" ] && [ ! -L "$run/$b" ]; then why+=("$b no longer a link $when"); fi
  done
  if [ -e "$board/shown/copy.txt" ] && [ "$(stat -c %i "$run/lastcall.txt")" != "$(stat -c %i "$run/shown/copy.txt")" ]; then
    why+=("hard link parted $when")
  fi
  cmp -s "$board/callers.log" "$run/callers.log" || why+=("caller log changed $when")
  cmp -s "$board/board.cfg" "$run/board.cfg" || why+=("configuration changed $when")
}

if [ "${1:-}" = one ]; then
  # One killed run: one BOARD-FOLDER REFERENCE-FOLDER CALL N
  shift
  board=$1 reference=$2 call=$3 n=$4
  run=$(mktemp -d "$SWEEP_WORK/run.XXXXXX")
  cp -a "$board"/. "$run"/
  (cd "$run" && timeout -s KILL "$SWEEP_LIMIT" strace -o /dev/null -e trace="$call" \
      -e inject="$call:signal=SIGKILL:when=$n" "$SWEEP_PROGRAM" board.cfg >/dev/null 2>&1 </dev/null) 2>/dev/null
  why=()
  judge "$board" "$run" "$reference" "after the kill"
  (cd "$run" && "$SWEEP_PROGRAM" board.cfg >/dev/null 2>&1 </dev/null)
  for b in "${bulletins[@]}"; do cmp -s "$reference/$b" "$run/$b" || why+=("$b not today's after the next run"); done
  stray=$(comm -13 <(cd "$board" && find . | sort) <(cd "$run" && find . | sort) | tr '\n' ' ')
  [ -z "$stray" ] || why+=("left behind: $stray")
  if [ ${#why[@]} -gt 0 ]; then
    echo "$(basename "$board") $call#$n: ${why[*]}"
  fi
  rm -rf "$run"
  exit 0
fi

program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
strace_check="-e inject=getpid:signal=SIGKILL:when=2"
# shellcheck source=tests/sweepsetup.sh
source "$here/sweepsetup.sh"

calls=(write pwrite64 writev ftruncate fsync fdatasync rename renameat renameat2 linkat link unlink unlinkat close
  openat flock fchmod fchown)

# Yesterday's bulletins: the board's own, from its log without the last call.
yesterday=$SWEEP_WORK/yesterday
mkdir -p "$yesterday"
cp "$here/../examples/board.cfg" "$yesterday/"
awk '/CALLER #/ { last = NR } { line[NR] = $0 } END { for (i = 1; i < last; i++) print line[i] }' ORS='\n' \
  "$here/../examples/callers.log" >"$yesterday/callers.log"
(cd "$yesterday" && "$program" board.cfg >/dev/null 2>&1 </dev/null)

mkdir -p "$SWEEP_WORK/linked/shown" "$SWEEP_WORK/hardlinked/shown"
for board in linked hardlinked; do
  cp "$here/../examples/board.cfg" "$here/../examples/callers.log" "$SWEEP_WORK/$board/"
done
cp "$yesterday/lastcall.txt" "$SWEEP_WORK/linked/"
cp "$yesterday/lastcall.ans" "$SWEEP_WORK/linked/shown/"
ln -s shown/lastcall.ans "$SWEEP_WORK/linked/lastcall.ans"
cp "$yesterday/lastcall.txt" "$yesterday/lastcall.ans" "$SWEEP_WORK/hardlinked/"
ln "$SWEEP_WORK/hardlinked/lastcall.txt" "$SWEEP_WORK/hardlinked/shown/copy.txt"

jobs=()
for board in linked hardlinked; do
  dir=$SWEEP_WORK/$board
  reference=$SWEEP_WORK/$board.reference
  mkdir -p "$reference"
  cp -a "$dir"/. "$reference"/
  (cd "$reference" && strace -o "$SWEEP_WORK/$board.trace" "$program" board.cfg >/dev/null 2>&1 </dev/null)
  if ! cmp -s "$reference/callers.log" "$dir/callers.log" || cmp -s "$reference/lastcall.txt" "$dir/lastcall.txt"; then
    echo "kill sweep: the clean run on $board did not write today's bulletins"
    exit 1
  fi
  for call in "${calls[@]}"; do
    count=$(grep -c "^$call(" "$SWEEP_WORK/$board.trace")
    for ((n = 1; n <= count; n++)); do jobs+=("$dir $reference $call $n"); done
  done
done

printf '%s\n' "${jobs[@]}" |
  xargs -P "$(nproc)" -L 1 bash "$here/killsweep.sh" one >"$SWEEP_WORK/failures"

# Then the signals of a shutdown or a hung-up session, and a kill, at random
# moments of an ordinary run.
signals=(TERM INT HUP KILL)
random_runs=${SWEEP_RANDOM_RUNS:-200}
for ((i = 0; i < random_runs; i++)); do
  board=$SWEEP_WORK/$([ $((i % 2)) -eq 0 ] && echo linked || echo hardlinked)
  run=$SWEEP_WORK/random
  rm -rf "$run" && mkdir "$run" && cp -a "$board"/. "$run"/
  signal=${signals[$((RANDOM % 4))]}
  ( cd "$run" && exec "$program" board.cfg >/dev/null 2>&1 </dev/null ) &
  pid=$!
  sleep "0.00$((RANDOM % 10))"
  kill -s "$signal" "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  why=()
  judge "$board" "$run" "$board.reference" "after SIG$signal"
  [ ${#why[@]} -eq 0 ] || echo "random $(basename "$board") SIG$signal: ${why[*]}" >>"$SWEEP_WORK/failures"
done

failed=$(wc -l <"$SWEEP_WORK/failures")
echo "kill sweep: $((${#jobs[@]} + random_runs)) killed runs (${#jobs[@]} at each call, $random_runs at random), $failed failed"
head -n 40 "$SWEEP_WORK/failures"
[ "$failed" -eq 0 ] && [ "${#jobs[@]}" -gt 0 ]
