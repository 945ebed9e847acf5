#!/usr/bin/env bash
# Fault sweep: runs the program under strace fault injection, failing each
# file-system call of a run in turn, at every occurrence, with each of a set of
# error numbers, on two boards: the example board, and one whose bulletin paths
# name its own caller log and configuration in other spellings. Every run must
# exit with status 0 within the time limit, leave the caller log and the
# configuration exactly as they were, show no sanitizer report, and leave each
# bulletin either as a clean run writes it or with a failure reported on the
# screen (standard output or, when that refuses, standard error).
#
# Usage: tests/faultsweep.sh PROGRAM     (exit 77, skipped, when strace is missing)
set -u

if [ "${1:-}" = one ]; then
  # One faulted run: one BOARD-FOLDER REFERENCE-FOLDER CALL N ERRNO
  shift
  board=$1 reference=$2 call=$3 n=$4 err=$5
  run=$(mktemp -d "$SWEEP_WORK/run.XXXXXX")
  cp -a "$board"/. "$run"/
  (cd "$run" && timeout -s KILL "$SWEEP_LIMIT" strace -o /dev/null -e trace="$call" \
      -e inject="$call:error=$err:when=$n" "$SWEEP_PROGRAM" board.cfg >"$run/.out" 2>"$run/.err" </dev/null)
  status=$?
  why=()
  [ "$status" -eq 0 ] || why+=("exit status $status")
  cmp -s "$board/callers.log" "$run/callers.log" || why+=("caller log changed")
  cmp -s "$board/board.cfg" "$run/board.cfg" || why+=("configuration changed")
  if grep -aqE 'Sanitizer|runtime error:' "$run/.err"; then why+=("sanitizer report"); fi
  for bulletin in lastcall.txt lastcall.ans; do
    if [ -e "$reference/$bulletin" ] && cmp -s "$reference/$bulletin" "$run/$bulletin"; then continue; fi
    if [ ! -e "$reference/$bulletin" ] && [ ! -e "$run/$bulletin" ]; then continue; fi
    # Not the clean run's bulletin: then a failure on the screen, and either the
    # old bulletin as it was or one whole bulletin (one made without what a
    # failed step gave ends with the same closing line).
    if [ -e "$run/$bulletin" ] && ! { [ -e "$board/$bulletin" ] && cmp -s "$board/$bulletin" "$run/$bulletin"; } &&
      [ "$(tail -c 4 "$run/$bulletin" | od -An -tx1 | tr -d ' \n')" != 05100d0a ]; then
      why+=("$bulletin torn")
    fi
    cat "$run/.out" "$run/.err" | grep -aq 'error  [0-9]* ' || why+=("$bulletin not new, nothing reported")
    if [ -L "$board/$bulletin" ] && [ ! -L "$run/$bulletin" ]; then why+=("$bulletin no longer a link"); fi
  done
  if compgen -G "$run/.brisquen-*" >/dev/null || compgen -G "$run/shown/.brisquen-*" >/dev/null; then
    why+=("a new file left behind")
  fi
  if [ ${#why[@]} -gt 0 ]; then
    echo "$(basename "$board") $call#$n $err: ${why[*]}"
  fi
  rm -rf "$run"
  exit 0
fi

program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
strace_check="-e inject=getpid:error=EIO"
# shellcheck source=tests/sweepsetup.sh
source "$here/sweepsetup.sh"

calls=(openat read pread64 write lseek close newfstatat fstat statx ftruncate getdents64 fcntl ioctl
  flock fchmod fchown linkat renameat unlinkat readlinkat flistxattr fgetxattr fsetxattr fremovexattr kill)
errnos=(EIO ENOMEM EINTR EAGAIN EBADF ENOSPC EACCES)

# The two boards. The example board has yesterday's bulletins: a plain file,
# and a link to the file a board shows.
mkdir -p "$SWEEP_WORK/example/shown" "$SWEEP_WORK/selfnamed"
cp "$here/../examples/board.cfg" "$here/../examples/callers.log" "$SWEEP_WORK/example/"
printf '\f\002 yesterday\r\n\005\020\r\n' >"$SWEEP_WORK/example/lastcall.txt"
printf '\033[2J\002 yesterday\r\n\005\020\r\n' >"$SWEEP_WORK/example/shown/lastcall.ans"
ln -s shown/lastcall.ans "$SWEEP_WORK/example/lastcall.ans"
cp "$here/../examples/callers.log" "$SWEEP_WORK/selfnamed/"
printf 'Harbour Light BBS\r\ncallers.log\r\nCALLERS.LOG\r\n./Board.Cfg\r\n10\r\nYES\r\n' >"$SWEEP_WORK/selfnamed/board.cfg"

jobs=()
for board in example selfnamed; do
  dir=$SWEEP_WORK/$board
  reference=$SWEEP_WORK/$board.reference
  mkdir -p "$reference"
  cp -a "$dir"/. "$reference"/
  # A clean run under strace: its bulletins are the reference, and its trace says
  # how often each call is made once the program's own code runs (the loader's
  # calls before it are left alone).
  (cd "$reference" && strace -o "$SWEEP_WORK/$board.trace" "$program" board.cfg >/dev/null 2>&1 </dev/null)
  if ! grep -q '^fcntl(0, F_GETFD' "$SWEEP_WORK/$board.trace"; then
    echo "fault sweep: cannot find where the program's own calls begin"
    exit 1
  fi
  for call in "${calls[@]}"; do
    # The occurrences to fail: those after the program's first own call, on no
    # pipe of the sanitizer runtime (it probes memory by writing to one).
    while read -r n; do
      for err in "${errnos[@]}"; do jobs+=("$dir $reference $call $n $err"); done
    done < <(awk -v call="$call" '
      /^fcntl\(0, F_GETFD/ { started = 1 }
      /^pipe2?\(\[/ { split(substr($0, index($0, "[") + 1), fds, /[],]/); pipe[fds[1] + 0] = 1; pipe[fds[2] + 0] = 1 }
      index($0, call "(") == 1 {
        n++
        fd = substr($0, length(call) + 2)
        sub(/[,)].*/, "", fd)
        if (started && !((fd ~ /^[0-9]+$/) && ((fd + 0) in pipe))) print n
      }
      /^close\(/ { fd = substr($0, 7); sub(/\).*/, "", fd); delete pipe[fd + 0] }' "$SWEEP_WORK/$board.trace")
  done
done

printf '%s\n' "${jobs[@]}" |
  xargs -P "$(nproc)" -L 1 bash "$here/faultsweep.sh" one >"$SWEEP_WORK/failures"
failed=$(wc -l <"$SWEEP_WORK/failures")
echo "fault sweep: ${#jobs[@]} faulted runs, $failed failed"
head -n 40 "$SWEEP_WORK/failures"
[ "$failed" -eq 0 ]
