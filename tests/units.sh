#!/usr/bin/env bash
# The example systemd units as a sysop installs them: systemd's own security
# review rates the service's exposure at most 2.5, systemd-analyze verify finds
# nothing to say about the three units, the service and the path unit agree on
# the board's folder and log, and the program does its whole job on the
# example board under the service's restrictions. With no running systemd to
# start the unit, those are made by hand: a mount namespace in which every
# mount is read-only but the board's folder (ProtectSystem=strict,
# ReadWritePaths=), with a private /tmp, /var/tmp and /dev and empty /home,
# /root and /run/user; no network (a namespace holding only lo), its own IPC and
# host name; an unprivileged user with no capability, none to gain, and no new
# privileges. What the run calls is traced: each system call must pass the
# unit's SystemCallFilter=, none may open a socket (RestrictAddressFamilies=none)
# or make memory both writable and executable (MemoryDenyWriteExecute=).
#
# Usage: tests/units.sh PROGRAM   (exit 77, skipped, when systemd-analyze,
# unshare, setpriv or chroot is missing or no mount namespace can be made;
# without strace the system calls go unchecked)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
units=$here/examples
service=$units/brisquen.service
fixed_env=(env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8)

# ---- Inside the namespace (as its root): the restricted view, then the runs.
if [ "${1:-}" = inside ]; then
  shift
  work=$1 board=$2 out=$3 groups=$4
  read -ra runas <<<"$5"
  shift 5
  case $groups in
    clear) runas+=(--clear-groups) ;;
    "") ;;
    *) runas+=(--groups="$groups") ;;
  esac
  root=$work/root
  mount --make-rprivate /
  mount --rbind / "$root"
  # ProtectSystem=strict: every mount read-only (each takes its own flag).
  awk -v r="$root" '{ m = $5; gsub(/\\040/, " ", m); if (m == r || index(m, r "/") == 1) print m }' \
    /proc/self/mountinfo | while IFS= read -r m; do mount -o remount,bind,ro "$m" 2>/dev/null || true; done
  # PrivateTmp=: a /tmp and /var/tmp of the run's own. ProtectHome=: nothing
  # in /home, /root, /run/user.
  for d in tmp var/tmp; do mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/$d"; done
  for d in home root run/user; do
    if [ -d "$root/$d" ]; then mount -t tmpfs -o mode=0755,nosuid,nodev tmpfs "$root/$d"; fi
  done
  # PrivateDevices=: a /dev holding only the pseudo devices.
  mount -t tmpfs -o mode=0755,nosuid,noexec tmpfs "$root/dev"
  for node in null zero full random urandom tty; do
    touch "$root/dev/$node"
    mount --bind "/dev/$node" "$root/dev/$node"
  done
  mkdir -m 1777 "$root/dev/shm"
  ln -s /proc/self/fd "$root/dev/fd"
  ln -s /proc/self/fd/0 "$root/dev/stdin"
  ln -s /proc/self/fd/1 "$root/dev/stdout"
  ln -s /proc/self/fd/2 "$root/dev/stderr"
  # ReadWritePaths=: the board's folder alone is writable. The program and
  # the test's own folder for what it records stand beside it.
  mkdir -p "$root$board" "$root$work/bin" "$root$out"
  mount --bind "$board" "$root$board"
  mount --bind "$out" "$root$out"
  mount --bind "$work/bin" "$root$work/bin"
  mount -o remount,bind,ro "$root$work/bin"
  for d in home root run/user; do
    if [ -d "$root/$d" ]; then mount -o remount,bind,ro "$root/$d"; fi
  done

  confined=(chroot "$root" setpriv "${runas[@]}" --no-new-privs --bounding-set=-all --inh-caps=-all --
    "${fixed_env[@]}")
  "${confined[@]}" sh "$work/bin/probe" "$board" "$out" >"$out/view"
  # The runs, each as the unit makes it: the command before, then the program,
  # in the board's folder, input from /dev/null.
  n=0
  for command in "$@"; do
    n=$((n + 1))
    trace=()
    if [ -n "${TRACE:-}" ]; then trace=(strace -f -qq -o "$out/trace.$n"); fi
    # shellcheck disable=SC2016,SC2086 # (the inner shell's own $0 and $@; the command split as systemd splits it)
    "${confined[@]}" sh -c 'cd "$0" && exec "$@"' "$board" "${trace[@]}" $command \
      >"$out/screen.$n" 2>"$out/errors.$n" </dev/null || echo "$command: exit status $?" >>"$out/view"
  done
  exit 0
fi

# ---- Outside.
program=$(realpath "$1")
skip() {
  echo "units: skipped, $*"
  exit 77
}
for tool in systemd-analyze unshare setpriv chroot; do
  command -v "$tool" >/dev/null || skip "$tool is missing"
done
# A sanitizer build's runtime reads /proc and stops under ptrace, neither of
# which the confined run gives it: the shipped program is the one checked.
if grep -aq __asan_init "$program"; then skip "a sanitizer build cannot run confined"; fi
work=$(mktemp -d)
chmod 0755 "$work"
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "units: $*"
  failed=1
}

# systemd's own review of the service: the exposure it rates, 0 to 10.
review=$(systemd-analyze security --offline=true --no-pager "$service" 2>&1) || true
exposure=$(sed -n 's/.*Overall exposure level for brisquen.service: \([0-9.]*\).*/\1/p' <<<"$review")
if [ -z "$exposure" ]; then
  fail "systemd-analyze security gave no exposure:"$'\n'"$review"
elif awk -v e="$exposure" 'BEGIN { exit !(e > 2.5) }'; then
  fail "exposure $exposure, above 2.5:"$'\n'"$(grep '✗' <<<"$review")"
else
  echo "units: exposure $exposure"
fi

# systemd-analyze verify, on the units with ExecStart= naming this program (the
# installed one is checked by tests/package/check.sh): not a word to say, not
# even a setting it ignores.
mkdir "$work/units"
cp "$units/brisquen.service" "$units/brisquen.timer" "$units/brisquen.path" "$work/units/"
sed -i "s|^ExecStart=/usr/bin/brisquen |ExecStart=$program |" "$work/units/brisquen.service"
if ! said=$(cd "$work/units" && systemd-analyze verify --man=no brisquen.service brisquen.timer brisquen.path 2>&1) ||
  [ -n "$said" ]; then
  fail "systemd-analyze verify:"$'\n'"$said"
fi

# A setting of the service, as systemd takes it (the last line naming it).
setting() { sed -n "s/^$1=//p" "$service" | tail -n 1; }
folder=$(setting WorkingDirectory)
pre=$(setting ExecStartPre)
start=$(setting ExecStart)
if [ -z "$folder" ] || [ "$(setting ReadWritePaths)" != "$folder" ]; then
  fail "ReadWritePaths= is not the board's folder, WorkingDirectory=$folder"
fi
grep -A1 '^WorkingDirectory=' "$service" | grep -q '^ReadWritePaths=' ||
  grep -A1 '^ReadWritePaths=' "$service" | grep -q '^WorkingDirectory=' ||
  fail "WorkingDirectory= and ReadWritePaths= are not side by side"
log=$(sed -n 2p "$units/board.cfg" | tr -d '\r')
watched=$(sed -n 's/^PathModified=//p' "$units/brisquen.path")
[ "$watched" = "$folder/$log" ] || fail "the path unit watches $watched, the board logs to $folder/$log"
[ "${start%% *}" = /usr/bin/brisquen ] || fail "ExecStart= runs ${start%% *}"

# The example board twice, unrestricted and restricted; the restricted runs
# as the unit's runs: the command before (with no wait), then the program, once
# on a bare board and once over the bulletins of the first.
mkdir "$work/bin" "$work/board" "$work/reference" "$work/out" "$work/root"
cp "$program" "$work/bin/brisquen"
# Run first in the view: it says what in it is not as meant (anything
# writable beyond the board, the private folders and the test's own; a network
# beside lo; a capability; new privileges allowed).
cat >"$work/bin/probe" <<'EOF'
board=$1 out=$2
awk -v board="$board" -v out="$out" '{
  split($6, o, ","); if (o[1] != "rw") next
  m = $5; gsub(/\\040/, " ", m)
  if (m == board || m == out || m == "/tmp" || m == "/var/tmp" || m == "/dev" || index(m, "/dev/") == 1) next
  print "writable: " m }' /proc/self/mountinfo
[ "$(grep -c : /proc/net/dev)" -eq 1 ] || echo "a network beside lo"
grep -q '^NoNewPrivs:[[:space:]]*1$' /proc/self/status || echo "new privileges allowed"
grep -E '^Cap(Eff|Prm|Bnd|Amb):' /proc/self/status | grep -vE ':[[:space:]]*0+$' | sed 's/^/capabilities: /'
exit 0
EOF
chmod 0755 "$work/bin" "$work/bin/brisquen" "$work/board"
chmod 0777 "$work/out"
cp "$units/board.cfg" "$units/callers.log" "$work/board/"
cp "$units/board.cfg" "$units/callers.log" "$work/reference/"
for n in 1 2; do
  (cd "$work/reference" && "${fixed_env[@]}" "$program" board.cfg >"screen.$n" 2>&1 </dev/null)
done
commands=("$(sed -E 's/(sleep) [0-9.]+[a-z]*$/\1 0/' <<<"$pre")" "$work/bin/brisquen ${start#* }")

if [ "$(id -u)" = 0 ]; then
  # As a user of its own, as User=, in a second group its old bulletins are in
  # (the folder's group of a board shared with the board's software), so that
  # replacing them takes a change of group.
  chown -R 65534:65534 "$work/board"
  user="--reuid=65534 --regid=65534"
  groups=clear
  share=65533
  namespaces=(unshare --mount --net --ipc --uts)
else
  # Not root: as this user, seen as root in a namespace of its own (mount(8)
  # wants that), and so with no other user or group to be.
  user=
  groups=
  share=
  namespaces=(unshare --user --map-root-user --mount --net --ipc --uts)
fi
"${namespaces[@]}" true 2>/dev/null || skip "no namespaces here (${namespaces[*]})"
tracing=
if command -v strace >/dev/null && strace -o /dev/null true 2>/dev/null; then tracing=1; fi

restricted() {
  TRACE=$tracing "${namespaces[@]}" bash "$0" inside "$work" "$work/board" "$work/out" "$1" "$user" "${commands[@]}"
  if [ -s "$work/out/view" ]; then
    fail "run $2, the restricted view:"$'\n'"$(cat "$work/out/view")"
  fi
  if [ -s "$work/out/screen.1" ] || [ -s "$work/out/errors.1" ]; then
    fail "run $2, the command before: $(cat "$work/out/screen.1" "$work/out/errors.1")"
  fi
  cmp -s "$work/out/screen.2" "$work/reference/screen.$2" ||
    fail "run $2: the screen differs from an unrestricted run's:"$'\n'"$(cat "$work/out/screen.2")"
  [ ! -s "$work/out/errors.2" ] || fail "run $2, on the standard error: $(cat "$work/out/errors.2")"
  for t in 1 2; do
    if [ -f "$work/out/trace.$t" ]; then mv "$work/out/trace.$t" "$work/out/trace.$2.$t"; fi
  done
  rm -f "$work/out/view" "$work/out/screen."* "$work/out/errors."*
}
restricted "$groups" 1
if [ -n "$share" ]; then chgrp "$share" "$work/board/lastcall.txt" "$work/board/lastcall.ans"; fi
restricted "$share" 2

# Both bulletins as the unrestricted run writes them, the inputs untouched,
# nothing else left in the folder, and the old bulletins' group kept.
for f in lastcall.txt lastcall.ans; do
  cmp -s "$work/board/$f" "$work/reference/$f" || fail "$f is not the unrestricted run's"
done
cmp -s "$work/board/board.cfg" "$units/board.cfg" || fail "the configuration changed"
cmp -s "$work/board/callers.log" "$units/callers.log" || fail "the caller log changed"
left=$(cd "$work/board" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
[ "$left" = "./board.cfg ./callers.log ./lastcall.ans ./lastcall.txt " ] || fail "the board's folder holds: $left"
if [ -n "$share" ]; then
  for f in lastcall.txt lastcall.ans; do
    [ "$(stat -c %g "$work/board/$f")" = "$share" ] || fail "$f lost its group"
  done
fi

# What the seccomp filter would meet. The unit's SystemCallFilter= lines in
# order: the first names what is allowed, each ~ line takes away, each other
# line gives back.
if [ -n "$tracing" ]; then
  expand() {
    local name
    systemd-analyze syscall-filter --no-pager "$1" | awk 'NR > 1 && /^    [^#]/ { print $1 }' |
      while read -r name; do
        case $name in @*) expand "$name" ;; *) echo "$name" ;; esac
      done
  }
  declare -A allowed=()
  while IFS= read -r line; do
    drop=
    [ "${line#\~}" != "$line" ] && drop=1 && line=${line#\~}
    for item in $line; do
      while read -r call; do
        if [ -n "$drop" ]; then unset "allowed[$call]"; else allowed[$call]=1; fi
      done < <(case $item in @*) expand "$item" ;; *) echo "$item" ;; esac)
    done
  done < <(sed -n 's/^SystemCallFilter=//p' "$service")
  [ "${#allowed[@]}" -gt 0 ] || fail "no SystemCallFilter= allow list"
  calls=$(sed -E 's/^[0-9]+ +//' "$work"/out/trace.* | grep -oE '^[a-z0-9_]+\(' | tr -d '(' | sort -u)
  for call in $calls; do
    [ -n "${allowed[$call]:-}" ] || fail "the filter refuses $call: $(cat "$work"/out/trace.* | grep -m1 -E "^[0-9]+ +$call\(")"
  done
  grep -hE '^[0-9]+ +socket(pair)?\(' "$work"/out/trace.* | sed 's/^/units: a socket, which RestrictAddressFamilies=none refuses: /' |
    grep . && failed=1
  grep -hE '^[0-9]+ +(mmap\(.*PROT_WRITE\|PROT_EXEC|mprotect\(.*PROT_EXEC)' "$work"/out/trace.* |
    sed 's/^/units: memory MemoryDenyWriteExecute= refuses: /' | grep . && failed=1
  grep -q fchown "$work"/out/trace.* || [ -z "$share" ] || fail "no change of group was traced"
  echo "units: $(wc -w <<<"$calls") system calls, every one the filter allows"
else
  echo "units: no strace, the system calls go unchecked"
fi

[ "$failed" -eq 0 ] && echo "units: the program writes both bulletins under the service's restrictions, and nothing else"
exit "$failed"
