#!/usr/bin/env bash
# Every shipped program is hardened: each Linux program position-independent
# (DYN), with full RELRO (BIND_NOW and a GNU_RELRO segment) and a stack that
# cannot be executed; the Windows program with address-space randomisation
# (DYNAMIC_BASE, with its relocations kept, and HIGH_ENTROPY_VA) and no
# execution from data pages (NX_COMPAT). Any one missing fails.
#
# The one exception, as HACKING.md says: the ARMv6 program of the armhf package is
# static but not position-independent while the armel C library it is built
# with has no start file for a static-pie (rcrt1.o). It must then have no
# dynamic section and no loader at all (nothing is bound at run time), and
# still its GNU_RELRO segment and a stack that cannot be executed.
#
# Usage: tests/package/hardening.sh PACKAGE.deb|WINDOWS.zip|PROGRAM...
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
armelStaticPie=/usr/arm-linux-gnueabi/lib/rcrt1.o

failures=0
fail() {
  echo "$1: $2"
  failures=$((failures + 1))
}

checkElf() {
  local name=$1 program=$2
  local header segments dynamic
  header=$(readelf -h "$program")
  segments=$(readelf -lW "$program")
  dynamic=$(readelf -dW "$program")
  if grep -q 'GNU_STACK.* RWE ' <<<"$segments" || ! grep -q 'GNU_STACK' <<<"$segments"; then
    fail "$name" "stack not marked non-executable (GNU_STACK)"
  fi
  grep -q 'GNU_RELRO' <<<"$segments" || fail "$name" "no GNU_RELRO segment"
  if grep -q 'Type: *EXEC' <<<"$header" && grep -q 'Class: *ELF32' <<<"$header" &&
    grep -q 'Machine: *ARM$' <<<"$header"; then
    if [ -e "$armelStaticPie" ]; then
      fail "$name" "not position-independent, though $armelStaticPie is there: link it as a static-pie"
    fi
    if grep -q 'INTERP\|DYNAMIC' <<<"$segments"; then
      fail "$name" "not position-independent, and not wholly static either"
    fi
    echo "$name: static ARMv6 program, not position-independent (no static-pie in the armel C library)"
    return
  fi
  grep -q 'Type: *DYN' <<<"$header" || fail "$name" "not position-independent ($(sed -n 's/ *Type: *//p' <<<"$header"))"
  grep -q '(FLAGS) *BIND_NOW\|(BIND_NOW)\|(FLAGS_1) *Flags:.* NOW' <<<"$dynamic" || fail "$name" "no BIND_NOW"
}

checkExe() {
  local name=$1 program=$2 headers
  headers=$(x86_64-w64-mingw32-objdump -p "$program")
  for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
    grep -q "^[[:space:]]*$flag\$" <<<"$headers" || fail "$name" "no $flag"
  done
  # Address-space randomisation moves only a program that keeps its relocations.
  grep -qi 'relocations stripped' <<<"$headers" && fail "$name" "relocations stripped: DYNAMIC_BASE does nothing"
  true
}

for shipped in "$@"; do
  name=$(basename "$shipped")
  case "$shipped" in
    *.deb)
      mkdir -p "$work/$name"
      dpkg-deb -x "$shipped" "$work/$name"
      checkElf "$name" "$work/$name/usr/bin/brisquen"
      ;;
    *.zip)
      mkdir -p "$work/$name"
      zip=$(realpath "$shipped")
      (cd "$work/$name" && cmake -E tar xf "$zip")
      checkExe "$name" "$work/$name/brisquen/brisquen.exe"
      ;;
    *.exe) checkExe "$name" "$shipped" ;;
    *) checkElf "$name" "$shipped" ;;
  esac
done
if [ "$failures" -gt 0 ]; then
  echo "$failures hardening check(s) failed"
  exit 1
fi
echo "every shipped program hardened: $*"
