#!/usr/bin/env bash
# quorix under an address-space limit (ulimit -v), as a sysop's night may
# start it. With room for what it needs (256 MiB) the run writes every file as
# an unlimited run does. Under any tighter limit it either does the same or
# stops with error 203 and its one line, leaving every file as it was: no
# abort, no half-written day. Under a sanitizer (third argument "sanitized")
# the limit cannot work, its shadow memory being reserved up front: skipped.
set -euo pipefail
quorix="$(realpath "$1")" sample="$(realpath "$2")" build="${3:-plain}"
if [ "$build" = sanitized ]; then
  echo "skipped: a sanitizer's shadow memory does not fit under ulimit -v"
  exit 77
fi
work="$(mktemp -d)"
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT  # KEEP=1 keeps the copies to look at
"$sample" "$work/sample" --size large --seed 3 >/dev/null
status=0
fail() { echo "$*" >&2; status=1; }

# The inputs are only read: linked. The settings file and the bulletins are a run's own.
yesterday="$work/yesterday"
mkdir "$yesterday"
for entry in "$work/sample"/*; do
  name="$(basename "$entry")"
  case "$name" in
    QUORIXNT.CFG | OUT) cp -a "$entry" "$yesterday/$name" ;;
    *) ln -s "$entry" "$yesterday/$name" ;;
  esac
done
# Every name under a copy (through the links), and the contents of its own files.
snapshot() { (cd "$1" && find -L . -print | sort && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
# run LIMIT NAME: a copy of yesterday's state run under the limit; its exit code in $code.
run() {
  rm -rf "$work/$2" && cp -a "$yesterday" "$work/$2"
  code=0
  (ulimit -v "$1" && cd "$work/$2" && exec "$quorix") >"$work/$2.out" 2>"$work/$2.err" || code=$?
}

# Yesterday's run: the bulletins and statistics a failed run must leave.
(cd "$yesterday" && "$quorix" >/dev/null 2>&1) || fail "yesterday's run ended with $?"
before="$(snapshot "$yesterday")"
run unlimited free
[ "$code" -eq 0 ] || fail "the unlimited run ended with $code"
expected="$(snapshot "$work/free")"

run 262144 roomy
[ "$code" -eq 0 ] || { fail "under 256 MiB the run ended with $code:"; cat "$work/roomy.err" >&2; }
[ "$(snapshot "$work/roomy")" = "$expected" ] || fail "under 256 MiB the files differ from an unlimited run's"

# Below about 9 MiB the program and its libraries cannot even be loaded.
for kib in 65536 32768 24576 16384 12288 10240; do
  run "$kib" "tight-$kib"
  if [ "$code" -eq 0 ]; then
    [ "$(snapshot "$work/tight-$kib")" = "$expected" ] || fail "under $kib KiB the run ended well with other files"
    continue
  fi
  [ "$code" -eq 203 ] || { fail "under $kib KiB the run ended with $code, not 203:"; cat "$work/tight-$kib.err" >&2; }
  [ "$(cat "$work/tight-$kib.err")" = "quorix: run-time error 203 (heap allocation failure)" ] ||
    { fail "under $kib KiB the error output is not the one line:"; cat "$work/tight-$kib.err" >&2; }
  [ "$(snapshot "$work/tight-$kib")" = "$before" ] ||
    fail "under $kib KiB the failed run changed files (a run that fails late writes nothing only once it stages its files)"
done
# So little room fails any run.
[ "$code" -eq 203 ] || fail "under 10 MiB the run ended with $code, not 203"
exit $status
