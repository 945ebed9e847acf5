#!/usr/bin/env bash
# The Windows program on a console, under Wine in tmux: its final screen and
# cursor must be the Linux program's, cell for cell, for the example board and
# for a board whose caller's name holds control bytes.
# Usage: tests/windows/console.sh LINUX-PROGRAM WINDOWS-PROGRAM
set -u
linux=$(realpath "$1")
windows=$(realpath "$2")
here=$(cd "$(dirname "$0")/../.." && pwd)
for tool in tmux wine; do
  command -v "$tool" >/dev/null || { echo "console check skipped: no $tool"; exit 77; }
done
work=$(mktemp -d)
trap 'tmux -L brisquen-console kill-server 2>/dev/null; rm -rf "$work"' EXIT
export WINEPREFIX=${WINEPREFIX:-$work/wine} WINEDEBUG=-all

# Runs one program in a fresh 80 x 25 pane; prints its rows and cursor.
pane() {
  local dir=$1 command=$2
  rm -f "$dir/done"
  tmux -L brisquen-console -f /dev/null new-session -d -x 80 -y 25 \
    "cd '$dir' && env LANG=C.UTF-8 LC_ALL=C.UTF-8 WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all $command board.cfg; touch done; sleep 60"
  for _ in $(seq 1 600); do [ -e "$dir/done" ] && break; sleep 0.1; done
  tmux -L brisquen-console capture-pane -p -t 0 | sed 's/ *$//'
  tmux -L brisquen-console display-message -p -t 0 'cursor #{cursor_y} #{cursor_x}'
  tmux -L brisquen-console kill-server 2>/dev/null
}

wineboot -i >/dev/null 2>&1 </dev/null
failed=0
for board in example odd; do
  mkdir -p "$work/$board"
  cp "$here/examples/board.cfg" "$here/examples/callers.log" "$work/$board/"
  if [ "$board" = odd ]; then
    printf '**** CALLER #1300 ****\r\n  EV\033[2J\007\001\010\020X called on 12-24-26 at 08:00 at 2400 baud.\r\n  EV\033[2J\007\001\010\020X off at 08:30\r\n------\r\n' >>"$work/$board/callers.log"
  fi
  pane "$work/$board" "$linux" >"$work/$board.linux"
  pane "$work/$board" "wine $windows" >"$work/$board.windows"
  if cmp -s "$work/$board.linux" "$work/$board.windows"; then
    echo "console, $board board: the same screen and cursor"
  else
    echo "console, $board board: the screens differ"
    diff "$work/$board.linux" "$work/$board.windows" | head -20
    failed=1
  fi
done
exit $failed
