#!/usr/bin/env bash
# Runs of the large sample killed at spread moments (SIGKILL, SIGTERM and
# SIGHUP in turn), each followed by a rerun: every file is then exactly as
# one clean run leaves it, or as two clean runs in a row leave it where the
# killed run had committed, and no temporary file or journal is left.
#   interrupted_runs_test.sh QUORIX QUORIX-SAMPLE [KILLS]
set -euo pipefail
quorix="$(realpath "$1")" sample="$(realpath "$2")" kills="${3:-12}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$sample" "$work/pristine" --size large --seed 5 >/dev/null
status=0
fail() { echo "$*" >&2; status=1; }
# Every file's bytes, the log aside.
snapshot() { (cd "$1" && find . -type f ! -name run.log -print0 | sort -z | xargs -0 sha256sum); }
fresh() { rm -rf "$1"; cp -a "$work/pristine" "$1"; }

fresh "$work/clean"
start=$(date +%s%N)
(cd "$work/clean" && "$quorix" >run.log 2>&1) || fail "the clean run ended with $?"
took_ms=$(( ($(date +%s%N) - start) / 1000000 ))
one_run="$(snapshot "$work/clean")"
(cd "$work/clean" && "$quorix" >run.log 2>&1) || fail "the second clean run ended with $?"
two_runs="$(snapshot "$work/clean")"
[ "$one_run" != "$two_runs" ] || fail "a second run changes nothing: the test cannot tell one run from two"

signals=(KILL TERM HUP)
before_commit=0 after_commit=0
for i in $(seq 0 $((kills - 1))); do
  # From the first millisecond to a little past the clean run's length.
  delay_ms=$(( 1 + i * (took_ms + took_ms / 5) / (kills - 1) ))
  signal=${signals[$((i % 3))]}
  run="$work/run"
  fresh "$run"
  (cd "$run" && exec "$quorix" >run.log 2>&1) &
  pid=$!
  sleep "$(awk -v ms="$delay_ms" 'BEGIN { printf "%.3f", ms / 1000 }')"
  kill -"$signal" "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  committed=0
  [ -e "$run/QUORIXNT.CFG.quorix-journal" ] && committed=1
  [ "$(snapshot "$run")" = "$one_run" ] && committed=1
  (cd "$run" && "$quorix" >run.log 2>&1) || fail "the rerun after SIG$signal at $delay_ms ms ended with $?"
  after="$(snapshot "$run")"
  if [ $committed -eq 1 ]; then after_commit=$((after_commit + 1)); else before_commit=$((before_commit + 1)); fi
  if [ "$after" = "$one_run" ]; then
    [ $committed -eq 0 ] || fail "SIG$signal at $delay_ms ms: the run had committed, yet the rerun left one run's files"
  elif [ "$after" = "$two_runs" ]; then
    [ $committed -eq 1 ] || fail "SIG$signal at $delay_ms ms: the run had not committed, yet the rerun left two runs' files"
  else
    fail "SIG$signal at $delay_ms ms: the rerun left neither one clean run's files nor two runs'"
    diff <(echo "$one_run") <(echo "$after") | head -5 >&2 || true
  fi
  leftover="$(find "$run" -name '.quorix-*' -o -name '*.quorix-journal')"
  [ -z "$leftover" ] || fail "SIG$signal at $delay_ms ms: left behind after the rerun: $leftover"
done
echo "$kills runs killed over a clean run's $took_ms ms: $before_commit before their commit, $after_commit after it"
exit $status
