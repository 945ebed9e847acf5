#!/usr/bin/env bash
# Boards in folders that several users share, run as those users: links that
# another user planted in a sticky folder, look-alike names of another case
# ("twins"), a folder shared by a group with and without the sticky bit, a
# bulletin mounted on its own, a bulletin with an ACL and extended attributes,
# what the cleanup of killed runs' new files may remove, two runs at once where
# new files need names, and `make run` against a link planted in $TMPDIR.
#
# Every run must exit 0; what a case expects on its screen is the "error  NN "
# lines it names, or none. Each failed check prints one line.
#
# Usage: tests/sharedfolders.sh PROGRAM
#   exit 77 (skipped) unless run as root with useradd, userdel and setfacl.
set -u
if [ $# -ne 1 ]; then
  echo "usage: $0 PROGRAM"
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)

if [ "$(id -u)" != 0 ]; then
  echo "sharedfolders: skipped, needs root (it makes throw-away users)"
  exit 77
fi
for tool in useradd userdel groupadd groupdel setfacl getfacl; do
  if ! command -v "$tool" >/dev/null; then
    echo "sharedfolders: skipped, $tool is missing (Debian: passwd, acl)"
    exit 77
  fi
done
if command -v setpriv >/dev/null; then
  switcher=setpriv
elif command -v runuser >/dev/null; then
  switcher=runuser
else
  echo "sharedfolders: skipped, neither setpriv nor runuser is here"
  exit 77
fi

work=$(mktemp -d)
chmod 0755 "$work"
# The program, where every throw-away user may run it.
mkdir -m 0755 "$work/bin"
original=$(realpath "$1")
cp "$original" "$work/bin/brisquen"
chmod 0755 "$work/bin/brisquen"
prog=$work/bin/brisquen

users=()
made_groups=()
mounts=()
pids=()
symlink_setting=""
owner=$BASHPID  # a subshell that ends early would run the trap too
cleanup() {
  [ "$BASHPID" = "$owner" ] || return
  local m p u g
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null; done
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  if [ -n "$symlink_setting" ]; then echo "$symlink_setting" >/proc/sys/fs/protected_symlinks; fi
  rm -rf "$work"
  for u in "${users[@]}"; do
    userdel "$u" >/dev/null 2>&1
    getent group "$u" >/dev/null && groupdel "$u" >/dev/null 2>&1
  done
  for g in "${made_groups[@]}"; do groupdel "$g" >/dev/null 2>&1; done
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# Names no account has: a stem of this run's own, a letter for each.
stem=""
for ((try = 0; try < 20; try++)); do
  candidate=bqsf$(printf '%05d' $(((RANDOM * 32768 + RANDOM) % 100000)))
  clash=no
  for s in g a b o; do
    if getent passwd "$candidate$s" >/dev/null || getent group "$candidate$s" >/dev/null; then clash=yes; fi
  done
  [ "$clash" = no ] && stem=$candidate && break
done
if [ -z "$stem" ]; then
  echo "sharedfolders: no free user name found"
  exit 1
fi
grp=${stem}g nodea=${stem}a nodeb=${stem}b outsider=${stem}o
groupadd "$grp" || exit 1
made_groups+=("$grp")
for u in "$nodea" "$nodeb" "$outsider"; do
  extra=()
  [ "$u" != "$outsider" ] && extra=(-G "$grp")
  useradd -M -U -d /nonexistent -s /usr/sbin/nologin "${extra[@]}" "$u" >/dev/null 2>&1 || {
    echo "sharedfolders: useradd $u failed"
    exit 1
  }
  users+=("$u")
done

failed=0
checks=0
skipped=()
case_name=""
fail() {
  echo "FAIL [$case_name] $*"
  failed=$((failed + 1))
}

# as USER COMMAND...: COMMAND as USER, with the user's own groups.
as() {
  local user=$1
  shift
  if [ "$user" = root ]; then
    "$@"
  elif [ "$switcher" = setpriv ]; then
    setpriv --reuid="$user" --regid="$user" --init-groups -- "$@"
  else
    runuser -u "$user" -- "$@"
  fi
}

# run USER FOLDER ARG...: the program as USER in FOLDER; its screen is in
# $screen, and a status other than 0 is a failure of the case.
screen=$work/screen
run() {
  local user=$1 dir=$2
  shift 2
  checks=$((checks + 1))
  (cd "$dir" && as "$user" "$prog" "$@") >"$screen" 2>&1 </dev/null
  local status=$?
  [ "$status" -eq 0 ] || fail "the run exited $status"
}
# The failure codes on the screen, in order of number, blank-separated.
codes() { grep -ao 'error  [0-9]* ' "$screen" | awk '{ print $2 }' | sort -un | tr '\n' ' ' | sed 's/ $//'; }
expect_code() {
  local seen
  seen=$(codes)
  case " $seen " in
  *" $1 "*) ;;
  *) fail "expected error $1 on the screen, saw: ${seen:-nothing}" ;;
  esac
}
expect_clean() {
  local seen
  seen=$(codes)
  [ -z "$seen" ] || fail "expected no failure on the screen, saw error $seen"
}
# The screen shows each caller it took from a log as "NAME called on ...".
expect_no_callers() {
  if grep -aq 'called on' "$screen"; then fail "the screen shows callers of a log it must not read"; fi
}
expect_same() {  # expect_same WHAT EXPECTED-FILE FILE
  cmp -s "$2" "$3" || fail "$1 is not the bulletin a clean run writes"
}

# What a path is, to tell whether anything about it changed: a link and where
# it points, or a file's owner, mode, inode, size, time and bytes, or missing.
state() {
  if [ -L "$1" ]; then
    echo "link $(stat -c '%u' "$1") -> $(readlink "$1")"
  elif [ -e "$1" ]; then
    echo "$(stat -c '%F %u:%g %a %i %s %y' "$1") $(cat "$1" | sha1sum)"
  else
    echo missing
  fi
}
# The same for a whole folder tree.
tree_state() {
  find "$1" -printf '%P %y %u:%g %m %i %s %T@ %l\n' | sort
  find "$1" -type f -exec sha1sum {} + 2>/dev/null | sort
}
# A new folder in the work folder: newdir MODE OWNER[:GROUP]
newdir() {
  local d
  d=$(mktemp -d -p "$work" d.XXXXXX)
  chown "$2" "$d"
  chmod "$1" "$d"
  echo "$d"
}
# A configuration: cfg FILE LOG TEXT-BULLETIN ANSI-BULLETIN
cfg() { printf 'Harbour Light BBS\r\n%s\r\n%s\r\n%s\r\n10\r\nYES\r\n' "$2" "$3" "$4" >"$1"; }
leftovers() { find "$1" -maxdepth 1 -name '.brisquen-*' -printf '%f '; }

# Three logs, the example's and the example's without its last one and two
# calls, so each gives bulletins of its own; and the bulletins each gives alone.
logs=$(newdir 0755 root)
alone=$(newdir 0700 root)
drop=0
for node in a b c; do
  awk -v drop="$drop" '/CALLER #/ { mark[++n] = NR } { line[NR] = $0 }
    END { last = drop ? mark[n - drop + 1] - 1 : NR; for (j = 1; j <= last; j++) print line[j] }' \
    "$repo/examples/callers.log" >"$logs/$node.log"
  chmod 0644 "$logs/$node.log"
  cfg "$alone/$node.cfg" "$logs/$node.log" "$alone/$node.txt" "$alone/$node.ans"
  case_name="clean run of log $node"
  run root "$alone" "$node.cfg"
  expect_clean
  drop=$((drop + 1))
done
# The example board itself, as `make run` runs it.
mkdir "$alone/example"
cp "$repo/examples/board.cfg" "$repo/examples/callers.log" "$alone/example/"
(cd "$alone/example" && "$prog" board.cfg >/dev/null 2>&1 </dev/null)
if cmp -s "$alone/a.txt" "$alone/b.txt" || cmp -s "$alone/b.txt" "$alone/c.txt"; then
  echo "sharedfolders: the three logs give the same bulletin, so nothing would be told apart"
  exit 1
fi

# A root-only folder with root's files that a planted link could reach.
priv=$(newdir 0700 root)
# nodea's own private folder.
privA=$(newdir 0700 "$nodea:$nodea")

# ---------------------------------------------------------------------------
# Links in sticky folders: another user's link is not followed, whatever the
# kernel's own protection says; the running user's and the folder owner's are.
links_round() {
  local tag=$1 pub cfgdir before link_before

  # Another user's link as the text bulletin, to a root file.
  case_name="$tag: another user's link as a bulletin"
  pub=$(newdir 1777 root)
  printf 'root only\r\n' >"$priv/secret.txt" && chmod 0640 "$priv/secret.txt"
  ln -s "$priv/secret.txt" "$pub/lastcall.txt" && chown -h "$outsider" "$pub/lastcall.txt"
  cfg "$pub.cfg" "$logs/a.log" "$pub/lastcall.txt" "$pub/lastcall.ans"
  before=$(state "$priv/secret.txt") link_before=$(state "$pub/lastcall.txt")
  run root "$pub" "$pub.cfg"
  expect_code 75
  [ "$(state "$priv/secret.txt")" = "$before" ] || fail "the link's target changed"
  [ "$(state "$pub/lastcall.txt")" = "$link_before" ] || fail "the link itself changed: $(state "$pub/lastcall.txt")"

  # Another user's dangling link: nothing made where it points.
  case_name="$tag: another user's dangling link as a bulletin"
  pub=$(newdir 1777 root)
  ln -s "$priv/made-by-link.ans" "$pub/lastcall.ans" && chown -h "$outsider" "$pub/lastcall.ans"
  cfg "$pub.cfg" "$logs/a.log" "$pub/lastcall.txt" "$pub/lastcall.ans"
  link_before=$(state "$pub/lastcall.ans")
  run root "$pub" "$pub.cfg"
  expect_code 75
  [ ! -e "$priv/made-by-link.ans" ] || fail "a file was made where the dangling link points"
  [ "$(state "$pub/lastcall.ans")" = "$link_before" ] || fail "the link itself changed"

  # Another user's link as the configuration.
  case_name="$tag: another user's link as the configuration"
  pub=$(newdir 1777 root)
  mkdir -p "$priv/out.$tag"
  cfg "$priv/real.cfg" "$logs/a.log" "$priv/out.$tag/lastcall.txt" "$priv/out.$tag/lastcall.ans"
  ln -s "$priv/real.cfg" "$pub/board.cfg" && chown -h "$outsider" "$pub/board.cfg"
  before=$(tree_state "$priv") link_before=$(state "$pub/board.cfg")
  run root "$pub" "$pub/board.cfg"
  expect_code 75
  expect_no_callers
  [ "$(tree_state "$priv")" = "$before" ] || fail "the configuration behind the link was used"
  [ "$(state "$pub/board.cfg")" = "$link_before" ] || fail "the link itself changed"

  # Another user's link as the caller log, to a root-only log.
  case_name="$tag: another user's link as the caller log"
  pub=$(newdir 1777 root)
  cp "$logs/a.log" "$priv/secret.log" && chmod 0640 "$priv/secret.log"
  ln -s "$priv/secret.log" "$pub/callers.log" && chown -h "$outsider" "$pub/callers.log"
  cfg "$pub.cfg" "$pub/callers.log" "$pub.txt" "$pub.ans"
  before=$(state "$priv/secret.log")
  run root "$pub" "$pub.cfg"
  expect_code 75
  expect_no_callers
  [ "$(state "$priv/secret.log")" = "$before" ] || fail "the log behind the link changed"

  # Another user's link standing for a folder on the way, to a root-only
  # folder holding a bulletin and a configuration.
  pub=$(newdir 1777 root)
  mkdir -m 0700 "$priv/board.$tag"
  printf 'old bulletin\r\n' >"$priv/board.$tag/lastcall.txt" && chmod 0640 "$priv/board.$tag/lastcall.txt"
  cfg "$priv/board.$tag/board.cfg" "$logs/a.log" "$priv/board.$tag/lastcall.txt" "$priv/board.$tag/lastcall.ans"
  ln -s "$priv/board.$tag" "$pub/bbs" && chown -h "$outsider" "$pub/bbs"
  case_name="$tag: another user's folder link on a bulletin's path"
  cfg "$pub.cfg" "$logs/a.log" "$pub/bbs/lastcall.txt" "$pub/bbs/lastcall.ans"
  before=$(tree_state "$priv/board.$tag") link_before=$(state "$pub/bbs")
  run root "$pub" "$pub.cfg"
  expect_code 75
  [ "$(tree_state "$priv/board.$tag")" = "$before" ] || fail "the folder behind the link changed"
  [ "$(state "$pub/bbs")" = "$link_before" ] || fail "the link itself changed"
  case_name="$tag: another user's folder link on the configuration's path"
  run root "$pub" "$pub/bbs/board.cfg"
  expect_code 75
  expect_no_callers
  [ "$(tree_state "$priv/board.$tag")" = "$before" ] || fail "the folder behind the link changed"

  # A folder that its group may write, with the sticky bit: node B's link
  # to node A's own file, and node A runs.
  case_name="$tag: a group member's link in a group's sticky folder"
  pub=$(newdir 1770 "root:$grp")
  printf 'node a only\r\n' >"$privA/mine.$tag" && chown "$nodea:$nodea" "$privA/mine.$tag"
  ln -s "$privA/mine.$tag" "$pub/lastcall.txt" && chown -h "$nodeb:$grp" "$pub/lastcall.txt"
  cfgdir=$(newdir 0755 root)
  cfg "$cfgdir/board.cfg" "$logs/a.log" "$pub/lastcall.txt" "$pub/lastcall.ans"
  before=$(state "$privA/mine.$tag") link_before=$(state "$pub/lastcall.txt")
  run "$nodea" "$cfgdir" board.cfg
  expect_code 75
  [ "$(state "$privA/mine.$tag")" = "$before" ] || fail "node A's file behind node B's link changed"
  [ "$(state "$pub/lastcall.txt")" = "$link_before" ] || fail "the link itself changed"

  # The running user's own link, and the folder owner's, are followed.
  case_name="$tag: the running user's own link"
  pub=$(newdir 1777 root)
  printf 'old\r\n' >"$priv/own.txt" && chmod 0640 "$priv/own.txt"
  ln -s "$priv/own.txt" "$pub/lastcall.txt"
  cfg "$pub.cfg" "$logs/a.log" "$pub/lastcall.txt" "$pub/lastcall.ans"
  run root "$pub" "$pub.cfg"
  expect_clean
  expect_same "the link's target" "$alone/a.txt" "$priv/own.txt"
  [ -L "$pub/lastcall.txt" ] || fail "the link was replaced by a file"
  [ "$(stat -c %a "$priv/own.txt")" = 640 ] || fail "the target's mode changed to $(stat -c %a "$priv/own.txt")"

  case_name="$tag: the folder owner's link"
  pub=$(newdir 1777 "$nodea")
  printf 'old\r\n' >"$priv/owners.txt"
  ln -s "$priv/owners.txt" "$pub/lastcall.txt" && chown -h "$nodea" "$pub/lastcall.txt"
  cfg "$pub.cfg" "$logs/a.log" "$pub/lastcall.txt" "$pub/lastcall.ans"
  run root "$pub" "$pub.cfg"
  expect_clean
  expect_same "the link's target" "$alone/a.txt" "$priv/owners.txt"
  [ -L "$pub/lastcall.txt" ] || fail "the link was replaced by a file"
}

setting=$(cat /proc/sys/fs/protected_symlinks 2>/dev/null)
links_round "protected_symlinks=${setting:-unknown}"
if [ -n "$setting" ]; then
  other=$((setting == 0 ? 1 : 0))
  symlink_setting=$setting  # put back by the exit trap, should the round not end
  if (echo "$other" >/proc/sys/fs/protected_symlinks) 2>/dev/null; then
    links_round "protected_symlinks=$other"
    echo "$setting" >/proc/sys/fs/protected_symlinks && symlink_setting=""
  else
    symlink_setting=""
    skipped+=("links with protected_symlinks=$other: the setting is not writable here")
  fi
fi

# ---------------------------------------------------------------------------
# Case twins: in a folder that others may write, another user's name in other
# letters is no name of ours.
case_name="twins: another user's BBS/BOARD.CFG for bbs/board.cfg"
s=$(newdir 1777 root)
out=$(newdir 0755 root)
mkdir "$s/BBS"
cp "$logs/a.log" "$s/BBS/CALLERS.LOG"
cfg "$s/BBS/BOARD.CFG" "$s/BBS/CALLERS.LOG" "$out/lastcall.txt" "$out/lastcall.ans"
chown -R "$outsider:$outsider" "$s/BBS"
before=$(tree_state "$s") out_before=$(tree_state "$out")
run root "$work" "$s/bbs/board.cfg"
expect_code 76
expect_no_callers
[ "$(tree_state "$out")" = "$out_before" ] || fail "bulletins were written from the other user's configuration"
[ "$(tree_state "$s")" = "$before" ] || fail "something changed in the shared folder"

case_name="twins: another user's CALLERS.LOG for callers.log"
s=$(newdir 1777 root)
out=$(newdir 0755 root)
cp "$logs/a.log" "$s/CALLERS.LOG" && chown "$outsider" "$s/CALLERS.LOG"
cfg "$out/board.cfg" "$s/callers.log" "$out/lastcall.txt" "$out/lastcall.ans"
run root "$out" board.cfg
expect_code 53
expect_no_callers

case_name="twins: a group member's BBS in a group-writable folder"
s=$(newdir 0775 "root:$grp")
mkdir "$s/BBS"
cfg "$s/BBS/BOARD.CFG" "$logs/a.log" "$s/BBS/lastcall.txt" "$s/BBS/lastcall.ans"
chown -R "$nodeb:$grp" "$s/BBS"
before=$(tree_state "$s")
run "$nodea" "$work" "$s/bbs/board.cfg"
expect_code 76
[ "$(tree_state "$s")" = "$before" ] || fail "something changed in the shared folder"

# Twins that are taken: root's, the running user's, the folder owner's.
# Each row: who made the twin, who owns the shared folder, who runs.
for row in "root root root" "$nodea root $nodea" "$nodeb $nodeb $nodea"; do
  set -- $row
  case_name="twins: BBS/BOARD.CFG of ${1#"$stem"} in ${2#"$stem"}'s sticky folder, run by ${3#"$stem"}"
  s=$(newdir 1777 "$2")
  out=$(newdir 0755 "$3")
  mkdir "$s/BBS"
  cfg "$s/BBS/BOARD.CFG" "$logs/a.log" "$out/lastcall.txt" "$out/lastcall.ans"
  chown -R "$1" "$s/BBS"
  run "$3" "$work" "$s/bbs/board.cfg"
  expect_clean
  expect_same "the bulletin" "$alone/a.txt" "$out/lastcall.txt"
done

# ---------------------------------------------------------------------------
# A folder a group shares, without the setgid bit: each node's run replaces
# the bulletins and keeps their group.
case_name="group folder"
shared=$(newdir 0770 "root:$grp")
for n in a b c; do cfg "$shared/$n.cfg" "$logs/$n.log" lastcall.txt lastcall.ans && chmod 0644 "$shared/$n.cfg"; done
run root "$shared" c.cfg
chgrp "$grp" "$shared"/lastcall.* && chmod 0664 "$shared"/lastcall.*
for step in "$nodea a" "$nodeb b" "$nodea c"; do
  set -- $step
  case_name="group folder: ${1#"$stem"} with log $2"
  run "$1" "$shared" "$2.cfg"
  expect_clean
  expect_same "lastcall.txt" "$alone/$2.txt" "$shared/lastcall.txt"
  expect_same "lastcall.ans" "$alone/$2.ans" "$shared/lastcall.ans"
  for b in lastcall.txt lastcall.ans; do
    [ "$(stat -c '%G %a' "$shared/$b")" = "$grp 664" ] || fail "$b is now $(stat -c '%G %a' "$shared/$b"), was $grp 664"
  done
  [ -z "$(leftovers "$shared")" ] || fail "left: $(leftovers "$shared")"
done

# A's bulletins of A's own group, which B may write but may not give a file:
# written in place, group kept.
case_name="group folder: B on A's bulletin of a group B is not in"
chown "$nodea:$nodea" "$shared"/lastcall.* && chmod 0666 "$shared"/lastcall.*
inode=$(stat -c %i "$shared/lastcall.txt")
run "$nodeb" "$shared" b.cfg
expect_clean
expect_same "lastcall.txt" "$alone/b.txt" "$shared/lastcall.txt"
[ "$(stat -c '%U:%G %a %i' "$shared/lastcall.txt")" = "$nodea:$nodea 666 $inode" ] ||
  fail "lastcall.txt is now $(stat -c '%U:%G %a inode %i' "$shared/lastcall.txt"), was $nodea:$nodea 666 inode $inode"
[ -z "$(leftovers "$shared")" ] || fail "left: $(leftovers "$shared")"

# The same folder with the sticky bit, the bulletins A's: B may not rename
# over them, so B's run writes them in place.
case_name="sticky group folder"
sticky=$(newdir 1770 "root:$grp")
for n in a b c; do cfg "$sticky/$n.cfg" "$logs/$n.log" lastcall.txt lastcall.ans && chmod 0644 "$sticky/$n.cfg"; done
run "$nodea" "$sticky" a.cfg
expect_clean
chgrp "$grp" "$sticky"/lastcall.* && chmod 0664 "$sticky"/lastcall.*
for step in "$nodeb b" "$nodea c" "$nodeb a"; do
  set -- $step
  case_name="sticky group folder: ${1#"$stem"} with log $2"
  run "$1" "$sticky" "$2.cfg"
  expect_clean
  expect_same "lastcall.txt" "$alone/$2.txt" "$sticky/lastcall.txt"
  expect_same "lastcall.ans" "$alone/$2.ans" "$sticky/lastcall.ans"
  for b in lastcall.txt lastcall.ans; do
    [ "$(stat -c '%U:%G %a' "$sticky/$b")" = "$nodea:$grp 664" ] ||
      fail "$b is now $(stat -c '%U:%G %a' "$sticky/$b"), was $nodea:$grp 664"
  done
  [ -z "$(leftovers "$sticky")" ] || fail "left: $(leftovers "$sticky")"
done

# ---------------------------------------------------------------------------
# A bulletin that is a file mounted on its own cannot be renamed over.
case_name="bind-mounted bulletin"
board=$(newdir 0755 root)
source=$(newdir 0755 root)
printf 'old\r\n' >"$source/shown.txt"
printf 'old\r\n' >"$board/lastcall.txt"
if mount --bind "$source/shown.txt" "$board/lastcall.txt" 2>/dev/null; then
  mounts+=("$board/lastcall.txt")
  cfg "$board/board.cfg" "$logs/a.log" lastcall.txt lastcall.ans
  run root "$board" board.cfg
  expect_clean
  expect_same "the mounted bulletin" "$alone/a.txt" "$board/lastcall.txt"
  expect_same "the file mounted there" "$alone/a.txt" "$source/shown.txt"
  [ -z "$(leftovers "$board")" ] || fail "left: $(leftovers "$board")"
  umount "$board/lastcall.txt" && mounts=()
else
  skipped+=("bind-mounted bulletin: mount --bind is refused here")
fi

# ---------------------------------------------------------------------------
# A bulletin with an ACL and a user attribute keeps both, and its mode, after
# a run by root and one by its owner; and one in a folder with a default ACL
# does not take on what it did not have.
have_attr=no
command -v setfattr >/dev/null && command -v getfattr >/dev/null && have_attr=yes
[ "$have_attr" = yes ] || skipped+=("the user attribute of the ACL bulletin: setfattr/getfattr missing (Debian: attr)")
rights() {  # the rights of a file as getfacl and getfattr show them, and its mode
  getfacl -p "$1" 2>&1
  [ "$have_attr" = no ] || getfattr --absolute-names -d -m - -e hex "$1" 2>&1
  stat -c '%a %U:%G' "$1"
}
board=$(newdir 0755 "$nodea")
cfg "$board/a.cfg" "$logs/a.log" lastcall.txt lastcall.ans
cfg "$board/b.cfg" "$logs/b.log" lastcall.txt lastcall.ans
case_name="ACL bulletin"
run "$nodea" "$board" a.cfg
setfacl -m "u:$nodeb:rw,g::---" "$board/lastcall.txt"
[ "$have_attr" = no ] || setfattr -n user.board -v x "$board/lastcall.txt"
before=$(rights "$board/lastcall.txt")
for step in "root b" "$nodea a"; do
  set -- $step
  case_name="ACL bulletin: run by ${1#"$stem"}"
  run "$1" "$board" "$2.cfg"
  expect_clean
  expect_same "lastcall.txt" "$alone/$2.txt" "$board/lastcall.txt"
  after=$(rights "$board/lastcall.txt")
  [ "$after" = "$before" ] || fail "rights changed: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]' | tr '\n' ' ')"
done

case_name="bulletin in a folder with a default ACL"
board=$(newdir 0755 "$nodea")
cfg "$board/a.cfg" "$logs/a.log" lastcall.txt lastcall.ans
cfg "$board/b.cfg" "$logs/b.log" lastcall.txt lastcall.ans
run "$nodea" "$board" a.cfg
setfacl -d -m "u:$nodeb:rwx" "$board"
before=$(rights "$board/lastcall.txt")
for step in "$nodea b" "root a"; do
  set -- $step
  case_name="bulletin in a folder with a default ACL: run by ${1#"$stem"}"
  run "$1" "$board" "$2.cfg"
  expect_clean
  expect_same "lastcall.txt" "$alone/$2.txt" "$board/lastcall.txt"
  after=$(rights "$board/lastcall.txt")
  [ "$after" = "$before" ] || fail "rights changed: $(diff <(echo "$before") <(echo "$after") | grep '^[<>]' | tr '\n' ' ')"
done

# ---------------------------------------------------------------------------
# The cleanup of new files that killed runs left: only files of exactly that
# shape, of the running user, whose maker no longer runs.
case_name="leftover cleanup"
board=$(newdir 0755 root)
cfg "$board/board.cfg" "$logs/a.log" lastcall.txt lastcall.ans
sleep 0 &
dead=$!
wait "$dead"
sleep 300 &
live=$!
pids+=("$live")
if kill -0 "$dead" 2>/dev/null; then
  fail "pid $dead was taken again at once; cannot tell a dead run from a live one"
fi
keep=(".brisquen-999999-1-123.tmp" ".brisquen-$dead-2-5.tmp" ".brisquen-notes.tmp"
  ".brisquen-999999-1-123x.tmp" ".brisquen-$live-1-5.tmp")
for f in "${keep[@]}" ".brisquen-$dead-1-5.tmp"; do echo leftover >"$board/$f"; done
chown "$outsider" "$board/.brisquen-999999-1-123.tmp" "$board/.brisquen-$dead-2-5.tmp"
run root "$board" board.cfg
expect_clean
for f in "${keep[@]}"; do [ -e "$board/$f" ] || fail "$f was removed"; done
[ ! -e "$board/.brisquen-$dead-1-5.tmp" ] || fail "root's own .brisquen-$dead-1-5.tmp of a dead run was kept"
kill "$live" 2>/dev/null
wait "$live" 2>/dev/null

# ---------------------------------------------------------------------------
# Two runs at once where new files must be made with names: a user other than
# root, with /proc hidden in a mount namespace of its own.
case_name="two runs at once without /proc"
if grep -aq __asan_init "$prog"; then
  skipped+=("two runs at once without /proc: a sanitizer build needs /proc to start")
elif ! command -v unshare >/dev/null || ! unshare -m true 2>/dev/null; then
  skipped+=("two runs at once without /proc: unshare -m is refused here")
else
  board=$(newdir 0755 "$nodea")
  for n in a b; do cfg "$board/$n.cfg" "$logs/$n.log" lastcall.txt lastcall.ans; done
  cp "$alone"/[ab].txt "$alone"/[ab].ans "$board/"
  cat >"$work/rounds.sh" <<'EOF'
# rounds.sh PROGRAM BOARD ROUNDS: two runs at once, ROUNDS times; prints one
# line for each round that went wrong.
set -u
prog=$1 board=$2 rounds=$3
[ ! -e /proc/self/fd ] || { echo "/proc is still there"; exit 1; }
cd "$board" || exit 1
for ((round = 1; round <= rounds; round++)); do
  "$prog" a.cfg >screen.a 2>&1 </dev/null &
  one=$!
  "$prog" b.cfg >screen.b 2>&1 </dev/null &
  two=$!
  why=()
  wait "$one" || why+=("a run exited $?")
  wait "$two" || why+=("a run exited $?")
  for s in screen.a screen.b; do
    grep -aq 'error  [0-9]* ' "$s" && why+=("a run reported $(grep -ao 'error  [0-9]*' "$s" | sort -u | tr '\n' ' ')")
  done
  for b in txt ans; do
    cmp -s "lastcall.$b" "a.$b" || cmp -s "lastcall.$b" "b.$b" || why+=("lastcall.$b is no run's whole bulletin")
  done
  left=$(find . -maxdepth 1 -name '.brisquen-*' -printf '%f ')
  [ -z "$left" ] || why+=("left: $left")
  [ ${#why[@]} -eq 0 ] || echo "round $round: ${why[*]}"
done
EOF
  verdict=$(unshare -m --propagation private bash -c '
    mount -t tmpfs -o mode=0555,size=64k none /proc || { echo "cannot hide /proc"; exit 3; }
    exec setpriv --reuid="$1" --regid="$1" --init-groups -- bash "$2" "$3" "$4" 50' \
    sh "$nodea" "$work/rounds.sh" "$prog" "$board" 2>&1)
  status=$?
  checks=$((checks + 1))
  if [ "$status" = 3 ]; then
    skipped+=("two runs at once without /proc: $verdict")
  elif [ -n "$verdict" ] || [ "$status" != 0 ]; then
    fail "exit $status: $(echo "$verdict" | head -5 | tr '\n' ';')"
  fi
fi

# ---------------------------------------------------------------------------
# `make run` with $TMPDIR a sticky folder in which another user planted links
# at the names it might use: it must work in a fresh private folder and write
# through none of them. Only the running part is tried: cmake is a stand-in
# that does nothing, and the program is the one under test.
case_name="make run"
if ! command -v make >/dev/null; then
  skipped+=("make run: make is missing")
else
  tmp=$(newdir 1777 root)
  victim=$(newdir 0700 root)
  printf 'victim\r\n' >"$victim/file"
  ln -s "$victim" "$tmp/brisquen-example"
  for name in lastcall.txt lastcall.ans board.cfg callers.log brisquen-example.txt; do ln -s "$victim/file" "$tmp/$name"; done
  chown -h "$outsider" "$tmp"/*
  mkdir -m 0755 "$work/stub"
  printf '#!/bin/sh\nexit 0\n' >"$work/stub/cmake" && chmod 0755 "$work/stub/cmake"
  build=$(realpath --relative-to="$repo" "$(dirname "$original")")
  victim_before=$(tree_state "$victim") tmp_before=$(cd "$tmp" && find . -maxdepth 1 | sort)
  checks=$((checks + 1))
  said=$(cd "$repo" && TMPDIR=$tmp PATH="$work/stub:$PATH" make --no-print-directory run BUILD="$build" 2>&1 </dev/null)
  status=$?
  [ "$status" = 0 ] || fail "make run exited $status: $(echo "$said" | tail -3 | tr '\n' ';')"
  [ "$(tree_state "$victim")" = "$victim_before" ] || fail "make run wrote through a planted link"
  dir=$(echo "$said" | sed -n 's/^Bulletins written to \(.*\)\/lastcall\.txt and .*/\1/p' | tail -1)
  if [ -z "$dir" ]; then
    fail "make run does not say where it wrote: $(echo "$said" | tail -2 | tr '\n' ';')"
  elif [ -L "$dir" ] || [ ! -d "$dir" ]; then
    fail "make run worked in $dir, which is no folder of its own"
  else
    case "$dir" in "$tmp"/?*) ;; *) fail "make run worked in $dir, not in \$TMPDIR" ;; esac
    [ "$(stat -c '%u %a' "$dir")" = "0 700" ] || fail "make run's folder $dir is $(stat -c '%U %a' "$dir"), not root's 700"
    case " $(cd "$tmp" && find . -maxdepth 1 | sort | comm -13 <(echo "$tmp_before") - | tr '\n' ' ')" in
    " ./$(basename "$dir") ") ;;
    *) fail "make run's folder was not made new" ;;
    esac
    expect_same "make run's lastcall.txt" "$alone/example/lastcall.txt" "$dir/lastcall.txt"
    expect_same "make run's lastcall.ans" "$alone/example/lastcall.ans" "$dir/lastcall.ans"
  fi
fi

for s in "${skipped[@]}"; do echo "skipped: $s"; done
echo "sharedfolders: $checks runs checked, $failed failures"
[ "$failed" -eq 0 ]
