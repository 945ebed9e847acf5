#!/usr/bin/env bash
# A package for another machine (a Raspberry Pi's arm64 or armhf): lintian
# finds no error or warning, and its program, unpacked and run under qemu user
# emulation, writes on the example board the same bulletins and screen stream
# as the build tree's program here.
# Usage: tests/package/foreign.sh PACKAGE.deb BUILD-TREE-PROGRAM
set -euo pipefail
deb=$(realpath "$1")
reference=$(realpath "$2")
here=$(cd "$(dirname "$0")/../.." && pwd)
# The arm64 program runs with its sysroot's loader; the armhf one is static and
# runs as a Pi Zero's ARMv6 core (arm1176) runs it.
case "$(dpkg-deb -f "$deb" Architecture)" in
  arm64) run=(qemu-aarch64 /usr/aarch64-linux-gnu/lib/ld-linux-aarch64.so.1 --library-path /usr/aarch64-linux-gnu/lib) ;;
  armhf) run=(qemu-arm -cpu arm1176) ;;
  *) echo "no emulator known for $deb"; exit 1 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

report=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -E '^[EW]: ' || true)
if [ -n "$report" ]; then
  echo "lintian on $(basename "$deb"):"
  echo "$report"
  exit 1
fi
dpkg-deb -x "$deb" "$work/root"
for board in packaged reference; do
  mkdir -p "$work/$board"
  cp "$here/examples/board.cfg" "$here/examples/callers.log" "$work/$board/"
done
if [ "$(dpkg-deb -f "$deb" Architecture)" = armhf ]; then
  arch=$(readelf -A "$work/root/usr/bin/brisquen" | sed -n 's/.*Tag_CPU_arch: //p')
  [ "$arch" = v6 ] || { echo "the armhf program is built for $arch, not for every Pi (v6)"; exit 1; }
fi
(cd "$work/packaged" && "${run[@]}" "$work/root/usr/bin/brisquen" board.cfg >screen </dev/null)
(cd "$work/reference" && "$reference" board.cfg >screen </dev/null)
for f in lastcall.txt lastcall.ans screen; do
  cmp "$work/packaged/$f" "$work/reference/$f"
done
echo "$(basename "$deb"): lintian clean; under ${run[*]:0:3} both bulletins and the screen stream as here"
