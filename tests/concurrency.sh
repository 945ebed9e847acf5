#!/usr/bin/env bash
# Runs at once on one board, as on a board whose nodes each run the program
# after a call: rounds of two and of three runs started together, each with a
# caller log of its own and the same two bulletins, once with plain bulletins
# and once with a plain bulletin that has a second hard link. After every round
# each bulletin must be exactly what one of the runs writes alone, each run
# must have exited 0 without a failure on its screen, and no new file may be
# left in the folder.
#
# Usage: tests/concurrency.sh PROGRAM [ROUNDS]
set -u
program=$(realpath "$1")
rounds=${2:-150}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
owner=$BASHPID  # a subshell that ends early would run the trap too
trap 'if [ "$BASHPID" = "$owner" ]; then rm -rf "$work"; fi' EXIT

# Three logs: the example's, and the example's without its last one and two calls.
nodes=(a b c)
for i in 0 1 2; do
  node=${nodes[$i]}
  awk -v drop="$i" '/CALLER #/ { mark[++n] = NR } { line[NR] = $0 }
    END { last = drop ? mark[n - drop + 1] - 1 : NR; for (j = 1; j <= last; j++) print line[j] }' \
    "$here/../examples/callers.log" >"$work/$node.log"
  printf 'Harbour Light BBS\r\n%s.log\r\nlastcall.txt\r\nlastcall.ans\r\n10\r\nYES\r\n' "$node" >"$work/$node.cfg"
  mkdir -p "$work/alone.$node"
  cp "$work/$node.log" "$work/$node.cfg" "$work/alone.$node/"
  (cd "$work/alone.$node" && "$program" "$node.cfg" >/dev/null 2>&1 </dev/null)
done
if cmp -s "$work/alone.a/lastcall.txt" "$work/alone.b/lastcall.txt"; then
  echo "concurrency: the three logs give the same bulletin, so nothing would be told apart"
  exit 1
fi

failed=0
total=0
for linked in no yes; do
  board=$work/board.$linked
  mkdir -p "$board/shown"
  cp "$work"/*.log "$work"/*.cfg "$board/"
  (cd "$board" && "$program" a.cfg >/dev/null 2>&1 </dev/null)
  [ "$linked" = yes ] && ln "$board/lastcall.txt" "$board/shown/copy.txt"
  listing=$(cd "$board" && find . | sort)
  for ((round = 1; round <= rounds; round++)); do
    runners=$((2 + round % 2))
    pids=()
    for ((r = 0; r < runners; r++)); do
      node=${nodes[$(((round + r) % 3))]}
      (cd "$board" && exec "$program" "$node.cfg" >"$work/screen.$r" 2>&1 </dev/null) &
      pids+=($!)
    done
    why=()
    for ((r = 0; r < runners; r++)); do
      wait "${pids[$r]}" || why+=("a run exited $?")
      if grep -aq 'error  [0-9]* ' "$work/screen.$r"; then why+=("a run reported $(grep -ao 'error  [0-9]*' "$work/screen.$r" | head -1)"); fi
    done
    for b in lastcall.txt lastcall.ans; do
      whole=no
      for node in "${nodes[@]}"; do cmp -s "$board/$b" "$work/alone.$node/$b" && whole=yes; done
      [ "$whole" = yes ] || why+=("$b is no run's whole bulletin")
    done
    if [ "$linked" = yes ] && [ "$(stat -c %i "$board/lastcall.txt")" != "$(stat -c %i "$board/shown/copy.txt")" ]; then
      why+=("the hard link was parted")
    fi
    [ "$(cd "$board" && find . | sort)" = "$listing" ] || why+=("files left: $(cd "$board" && find . | sort | comm -13 <(echo "$listing") -)")
    total=$((total + 1))
    if [ ${#why[@]} -gt 0 ]; then
      failed=$((failed + 1))
      [ "$failed" -le 20 ] && echo "hard link $linked, round $round ($runners runs): ${why[*]}"
    fi
  done
done
echo "concurrency: $total rounds, $failed failed"
[ "$failed" -eq 0 ]
