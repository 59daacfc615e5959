#!/usr/bin/env bash
# quorix as cron runs it, standard output a file: the default log is a few
# lines of plain UTF-8 with ISO 8601 times, warnings go to standard error one
# line each, and QUORIX_LOG=trace adds every line the window shows.
set -euo pipefail
quorix="$1" sample="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$sample" "$work/bbs" --seed 5 >/dev/null
cd "$work/bbs"
status=0
fail() { echo "$*" >&2; status=1; }

"$quorix" >"$work/log" 2>"$work/warnings" || fail "quorix ended with $?"
[ "$(wc -l <"$work/log")" -eq 5 ] || { fail "the concise log is not 5 lines:"; cat "$work/log" >&2; }
time='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2}'
grep -qE "^$time Quorix [0-9.]+ starts with settings file QUORIXNT.CFG \(/.*/QUORIXNT.CFG\)$" "$work/log" ||
  fail "no start line with the settings file's host path"
grep -qE "^$time Quorix [0-9.]+ done in [0-9.]+ s: [0-9]+ bulletins written, " "$work/log" || fail "no closing line"
if grep -qv '^quorix: warning: ' "$work/warnings"; then fail "a warning line without its prefix"; cat "$work/warnings" >&2; fi
for file in "$work/log" "$work/warnings"; do
  if LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' "$file"; then fail "control characters in $file"; fi
  iconv -f UTF-8 -t UTF-8 "$file" >/dev/null || fail "$file is not UTF-8"
done

QUORIX_LOG=trace "$quorix" >"$work/trace" 2>/dev/null || fail "quorix with the trace ended with $?"
grep -qx 'Processing Node 001' "$work/trace" || fail "the trace lacks the scan lines"
grep -qx 'Act Log: done' "$work/trace" || fail "the trace lacks the markers"
exit $status
