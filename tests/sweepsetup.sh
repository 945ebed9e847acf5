# What both sweeps share, sourced by each with program, here and strace_check
# set: strace able to inject, the program's path for the single runs, a time
# limit on each, a work folder removed at the end.
if ! command -v strace >/dev/null || ! strace -o /dev/null $strace_check true 2>/dev/null; then
  echo "$(basename "$0" .sh): skipped, strace cannot inject here"
  exit 77
fi
export SWEEP_PROGRAM=$program
export SWEEP_LIMIT=${SWEEP_LIMIT:-60}
export SWEEP_WORK
SWEEP_WORK=$(mktemp -d)
# Removed by this shell alone: a subshell killed before it could run its own
# commands would run this trap too.
sweep_owner=$BASHPID
trap 'if [ "$BASHPID" = "$sweep_owner" ]; then rm -rf "$SWEEP_WORK"; fi' EXIT
# Leak checking reads the process's own maps at exit; a fault there is no fault of the program.
export ASAN_OPTIONS=detect_leaks=0
