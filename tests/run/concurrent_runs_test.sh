#!/usr/bin/env bash
# Two quorix processes on one settings file: while one holds it (here the
# flock tool stands in for a first run, as flock(2) is the lock quorix takes),
# a second stops at once with exit 32 and one line, and changes no file; once
# the first is done the next run goes ahead. (Runs killed while they write:
# interrupted_runs_test.sh.)
set -euo pipefail
quorix="$1" sample="$2"
work="$(mktemp -d)"
holder=
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT
"$sample" "$work/bbs" --size medium --seed 3 >/dev/null
cd "$work/bbs"
status=0
fail() { echo "$*" >&2; status=1; }
snapshot() { find . -type f -print0 | sort -z | xargs -0 sha256sum; }

"$quorix" >/dev/null 2>&1 || fail "the first run ended with $?"
before="$(snapshot)"
flock --no-fork QUORIXNT.CFG sleep 30 &
holder=$!
for _ in $(seq 50); do flock -n QUORIXNT.CFG true 2>/dev/null || break; sleep 0.1; done
code=0
"$quorix" >"$work/out" 2>"$work/err" || code=$?
[ "$code" -eq 32 ] || fail "the second run ended with $code, not 32"
[ "$(cat "$work/err")" = "quorix: another quorix run is using QUORIXNT.CFG" ] ||
  { fail "the second run's error line:"; cat "$work/err" >&2; }
[ ! -s "$work/out" ] || { fail "the second run wrote to standard output:"; cat "$work/out" >&2; }
[ "$(snapshot)" = "$before" ] || fail "the second run changed files"
kill "$holder"
wait "$holder" 2>/dev/null || true
holder=
"$quorix" >/dev/null 2>&1 || fail "the run after the lock was released ended with $?"

exit $status
