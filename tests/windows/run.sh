#!/usr/bin/env bash
# Runs the Windows build's tests under Wine, headless, in a Wine prefix made in
# a temporary folder: the unit and end-to-end tests through CTest, then the
# console check beside the Linux program.
# Usage: tests/windows/run.sh WINDOWS-BUILD-DIR LINUX-PROGRAM
set -euo pipefail
build=$1
linux=$2
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/brisquen-wine-XXXXXX")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Two file systems of their own (as root), whose first files share an index:
# under Wine every volume's serial number is 0, so only the names tell them apart.
volumes=$(mktemp -d "${TMPDIR:-/tmp}/brisquen-volumes-XXXXXX")
mkdir -p "$volumes/one" "$volumes/two"
if mount -t tmpfs -o size=1m brisquen "$volumes/one" 2>/dev/null && mount -t tmpfs -o size=1m brisquen "$volumes/two" 2>/dev/null; then
  export BRISQUEN_TWO_VOLUMES="Z:${volumes//\//\\}\\one;Z:${volumes//\//\\}\\two"
fi
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"; umount "$volumes/one" "$volumes/two" 2>/dev/null; rm -rf "$volumes"' EXIT
wineboot -i >/dev/null 2>&1 </dev/null
# A test that fails is run once more: under heavy parallel load Wine now and
# then fails to start a process at all (a failure in no time, with no output).
ctest --test-dir "$build" --output-on-failure -j "${JOBS:-2}" --repeat until-pass:2 </dev/null
status=0
bash "$here/console.sh" "$linux" "$build/brisquen.exe" </dev/null || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 77 ]
