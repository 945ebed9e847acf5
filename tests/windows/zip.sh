#!/usr/bin/env bash
# The Windows zip as a new user meets it, under Wine: unpacked to C:\BBS as
# README.txt's step 1 says, then every command of README.txt and README.md
# run exactly as written there: step 2 on the example board, step 3's
# folders and configuration, step 4's check, step 5's line, and each Task Scheduler line's command (the
# part after /TR, which the scheduler hands to cmd). The bulletins must equal
# the Linux program's and the screen text in the log file must show no failure.
# Usage: tests/windows/zip.sh ZIP LINUX-PROGRAM
set -euo pipefail
zip=$(realpath "$1")
linux=$(realpath "$2")
here=$(cd "$(dirname "$0")/../.." && pwd)
export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/brisquen-zip-XXXXXX")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
wineboot -i >/dev/null 2>&1 </dev/null
c=$WINEPREFIX/drive_c
readme=$(tr -d '\r' <"$here/docs/README-windows.txt")
failed=0
fail() { echo "zip: $*"; failed=1; }
# Runs a command line in cmd as a user types it; its output goes to a file.
in_cmd() { wine cmd /c "$1" >"$WINEPREFIX/cmd.out" 2>&1 </dev/null || true; }

# Step 1: the zip unpacked to C:\BBS.
mkdir -p "$c/BBS"
(cd "$c/BBS" && cmake -E tar xf "$zip")
for f in brisquen.exe README.txt brisquen.txt LICENSE.txt example/board.cfg example/callers.log; do
  [ -f "$c/BBS/brisquen/$f" ] || fail "no C:\\BBS\\brisquen\\$f after unpacking"
done

# What the Linux program writes, as the reference.
reference=$WINEPREFIX/reference
mkdir -p "$reference/example" "$reference/board"
cp "$here/examples/board.cfg" "$here/examples/callers.log" "$reference/example/"
(cd "$reference/example" && "$linux" board.cfg >/dev/null </dev/null)
printf 'My Board BBS\r\ncallers.log\r\nlastcall.txt\r\nlastcall.ans\r\n15\r\nYES\r\n' >"$reference/board/board.cfg"
cp "$here/examples/callers.log" "$reference/board/"
(cd "$reference/board" && "$linux" board.cfg >/dev/null </dev/null)

# Step 2, its two lines joined as cmd runs them one after the other.
step2=$(sed -n '/^2\. Try it/,/^3\./p' <<<"$readme" | grep -E '^     [^ ]' | sed 's/^ *//' | paste -sd'&' | sed 's/&/ \&\& /')
[ -n "$step2" ] || fail "no commands found in step 2"
in_cmd "$step2"
for b in lastcall.txt lastcall.ans; do
  cmp -s "$c/BBS/brisquen/example/$b" "$reference/example/$b" || fail "step 2 ($step2) did not write $b as on Linux"
done

# Step 3: its folders made by its own command, then its configuration, as
# written there with CR LF line ends; the board's log in the folder it names.
mkdirs=$(sed -n '/^3\. Make the folders/,/^   Then write/p' <<<"$readme" | grep -E '^     [^ ]' | sed 's/^ *//')
[ -n "$mkdirs" ] || fail "no command found in step 3"
in_cmd "$mkdirs"
sed -n '/^   Then write a configuration/,/^   Line 1/p' <<<"$readme" | grep -E '^     [^ ]' | sed 's/^ *//; s/$/\r/' >"$c/BBS/board.cfg"
[ "$(wc -l <"$c/BBS/board.cfg")" -eq 6 ] || fail "step 3 does not show six lines"
[ -d "$c/BBS/LOGS" ] && [ -d "$c/BBS/BULLETIN" ] || fail "step 3 ($mkdirs) did not make the folders the configuration names"
cp "$here/examples/callers.log" "$c/BBS/LOGS/CALLERS.LOG"

# Step 4: the setup check finds nothing wrong, and writes nothing.
step4=$(sed -n '/^4\. Check the setup/,/^5\./p' <<<"$readme" | grep -E '^     [^ ]' | sed 's/^ *//')
[ -n "$step4" ] || fail "no command found in step 4"
status=0
wine cmd /c "$step4" >"$WINEPREFIX/check.out" 2>&1 </dev/null || status=$?
grep -aq 'All is well' "$WINEPREFIX/check.out" || fail "step 4 ($step4) did not find all well: $(cat "$WINEPREFIX/check.out")"
[ "$status" -eq 0 ] || fail "step 4 ($step4) ended with status $status"
[ -z "$(ls -A "$c/BBS/BULLETIN")" ] || fail "step 4 ($step4) wrote into the bulletin folder"

# Where a command line sends the screen text: the file after its ">", as a path here.
screen_file() {
  local windows
  windows=$(sed -n 's/.*> *\([A-Za-z]:[^ ]*\).*/\1/p' <<<"$1")
  windows=${windows#[Cc]:}
  echo "$c${windows//\\//}"
}

check_board() {  # WHAT SCREEN-FILE: the run of one line
  for pair in LASTCALL.TXT:lastcall.txt LASTCALL.ANS:lastcall.ans; do
    if ! cmp -s "$c/BBS/BULLETIN/${pair%%:*}" "$reference/board/${pair##*:}"; then fail "$1: ${pair%%:*} not as on Linux"; fi
  done
  if [ ! -s "$2" ] || grep -aq 'error  [0-9]' "$2"; then
    fail "$1: the screen text in $2 is missing or shows a failure"
  fi
  rm -f "$c/BBS/BULLETIN"/* "$2"
}

# Step 5, from another folder than the board's.
step5=$(sed -n '/^5\. Run it/,/^   The screen text/p' <<<"$readme" | grep -E '^     [^ ]' | sed 's/^ *//')
[ -n "$step5" ] || fail "no command found in step 5"
in_cmd "cd /d C:\\ && $step5"
check_board "step 5 ($step5)" "$(screen_file "$step5")"

# Every Task Scheduler line of both READMEs: what follows /TR, as the task runs it.
lines=$(grep -h 'schtasks /Create' <(printf '%s\n' "$readme") <(tr -d '\r' <"$here/README.md"))
[ "$(wc -l <<<"$lines")" -ge 3 ] || fail "fewer Task Scheduler lines than expected"
while read -r line; do
  command=$(sed 's/.*\/TR "\(.*\)"$/\1/' <<<"$line")
  [[ "$command" == cmd\ /c\ * ]] || { fail "cannot read the task's command in: $line"; continue; }
  in_cmd "${command#cmd /c }"
  check_board "the task line ($line)" "$(screen_file "$command")"
done <<<"$lines"

[ "$failed" -eq 0 ] && echo "zip: unpacked as step 1 says; step 2, step 3's folders, step 4's check, step 5 and every Task Scheduler line wrote the bulletins as on Linux"
[ "$failed" -eq 0 ]
