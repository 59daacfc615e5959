#!/usr/bin/env bash
# The bulletin folder runs out of space, then of inodes (a small tmpfs, so
# the suite must run as root): the run ends with error 101 and changes
# nothing; once room is made, the next run leaves what clean runs leave.
# Exit 77 (skipped) where no tmpfs can be mounted.
set -euo pipefail
quorix="$(realpath "$1")" sample="$(realpath "$2")"
work="$(mktemp -d)"
mounted=
trap '[ -n "$mounted" ] && umount "$mounted"; rm -rf "$work"' EXIT
if [ "$(id -u)" -ne 0 ]; then echo "skipped: mounting a small tmpfs needs root"; exit 77; fi
"$sample" "$work/pristine" --size medium --seed 9 >/dev/null
status=0
fail() { echo "$*" >&2; status=1; }
# Every file's bytes but the log and the filler.
snapshot() { (cd "$1" && find . -type f ! -name run.log ! -name 'FILL*' -print0 | sort -z | xargs -0 sha256sum); }

# What one, two and three clean runs leave, on a disk with room.
cp -a "$work/pristine" "$work/clean"
runs=()
for _ in 1 2 3; do
  (cd "$work/clean" && "$quorix" >run.log 2>&1) || fail "a clean run ended with $?"
  runs+=("$(snapshot "$work/clean")")
done

cp -a "$work/pristine" "$work/bbs"
mkdir -p "$work/OUT.keep"
mv "$work/bbs/OUT/." "$work/OUT.keep/" 2>/dev/null || true
if ! mount -t tmpfs -o size=32m,nr_inodes=2000 tmpfs "$work/bbs/OUT" 2>/dev/null; then
  echo "skipped: no tmpfs can be mounted here"
  exit 77
fi
mounted="$work/bbs/OUT"
cp -a "$work/OUT.keep/." "$work/bbs/OUT/"
(cd "$work/bbs" && "$quorix" >run.log 2>&1) || fail "the first run ended with $?"
[ "$(snapshot "$work/bbs")" = "${runs[0]}" ] || fail "the first run on the tmpfs differs from a clean run"

check_full() {
  local what="$1" expected="$2" code=0
  (cd "$work/bbs" && "$quorix" >run.log 2>"$work/err") || code=$?
  [ "$code" -eq 101 ] || fail "$what: the run ended with $code, not 101"
  grep -q "run-time error 101" "$work/err" || { fail "$what: no error line"; cat "$work/err" >&2; }
  [ "$(snapshot "$work/bbs")" = "$expected" ] || fail "$what: the run changed files"
  [ -z "$(find "$work/bbs" -name '.quorix-*' -o -name '*.quorix-journal')" ] || fail "$what: temporary files left"
}

# No space: a filler leaves 100 KiB, room for the user and node bulletins
# but not for the file list, so that the disk fills in the middle of the
# run; then none at all.
room=$(df --output=avail -B1 "$work/bbs/OUT" | tail -1)
head -c $((room - 102400)) /dev/zero >"$work/bbs/OUT/FILLER"
check_full "a disk that fills during the run" "${runs[0]}"
cat /dev/zero >>"$work/bbs/OUT/FILLER" 2>/dev/null || true
check_full "a full disk" "${runs[0]}"
rm "$work/bbs/OUT/FILLER"
(cd "$work/bbs" && "$quorix" >run.log 2>&1) || fail "the run after room was made ended with $?"
[ "$(snapshot "$work/bbs")" = "${runs[1]}" ] || fail "the run after the full disk differs from two clean runs"

# No inodes: empty files take what is left.
i=0
while { : >"$work/bbs/OUT/FILL$i"; } 2>/dev/null; do i=$((i + 1)); done
check_full "used-up inodes" "${runs[1]}"
rm -f "$work/bbs/OUT/FILL"*
(cd "$work/bbs" && "$quorix" >run.log 2>&1) || fail "the run after inodes were freed ended with $?"
[ "$(snapshot "$work/bbs")" = "${runs[2]}" ] || fail "the run after the used-up inodes differs from three clean runs"
exit $status
