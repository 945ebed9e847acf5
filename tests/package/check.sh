#!/usr/bin/env bash
# The Debian package as a sysop meets it: lintian finds no error or warning,
# dpkg installs it, the installed brisquen writes on the example board the same
# bulletins as the build tree's program, and dpkg -r leaves none of its files.
# Usage: tests/package/check.sh PACKAGE.deb BUILD-TREE-PROGRAM   (as root)
set -euo pipefail
deb=$(realpath "$1")
reference=$(realpath "$2")
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

report=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -E '^[EW]: ' || true)
if [ -n "$report" ]; then
  echo "lintian:"
  echo "$report"
  exit 1
fi
echo "lintian: no error, no warning"

dpkg -i "$deb" >/dev/null
files=$(dpkg-query -L brisquen)
for board in installed reference; do
  mkdir -p "$work/$board"
  cp "$here/examples/board.cfg" "$here/examples/callers.log" "$work/$board/"
done
(cd "$work/installed" && /usr/bin/brisquen board.cfg >screen </dev/null)
(cd "$work/reference" && "$reference" board.cfg >screen </dev/null)
for f in lastcall.txt lastcall.ans screen; do
  cmp "$work/installed/$f" "$work/reference/$f"
done
cmp /usr/share/doc/brisquen/examples/board.cfg "$here/examples/board.cfg"
zcat /usr/share/doc/brisquen/README.md.gz | cmp - "$here/README.md" || { echo "the package's README is not the sysop's guide"; exit 1; }
if command -v man >/dev/null; then
  man -l /usr/share/man/man1/brisquen.1.gz >/dev/null 2>&1 || { echo "the installed manual page does not render"; exit 1; }
fi
echo "installed: both bulletins and the screen stream as from the build tree"

# The example units, as installed, pass systemd's own check.
units=/usr/share/doc/brisquen/examples
systemd-analyze verify "$units/brisquen.service" "$units/brisquen.timer" "$units/brisquen.path"
echo "systemd-analyze verify: the service, the timer and the path unit are sound"

dpkg -r brisquen >/dev/null
left=0
while read -r f; do
  if [ -f "$f" ] || [ -L "$f" ]; then echo "left behind: $f"; left=1; fi
done <<<"$files"
[ "$left" -eq 0 ]
echo "removed: nothing of the package is left"
