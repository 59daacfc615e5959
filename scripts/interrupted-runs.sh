#!/usr/bin/env bash
# Interrupts quorix on a medium sample BBS at 20 moments spread over a run
# (SIGKILL, SIGTERM and SIGINT in turn), runs it again to completion each
# time, and checks that the settings file then holds exactly what one
# uninterrupted run gives: a node's statistics are counted once, whenever the
# run before was stopped.
#
#   scripts/interrupted-runs.sh [SIZE]     (default medium)
#
# Work goes to build/interrupted; quorix and quorix-sample are built there.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
size="${1:-medium}"
moments=20
work="$root/build/interrupted"
build="$work/build"
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
started=$(date +%s%N)

mkdir -p "$work"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target quorix quorix-sample >"$work/build.log" 2>&1 ||
  { tail -n 30 "$work/build.log"; exit 1; }
quorix="$build/run/quorix"

sample="$work/sample-$size"
rm -rf "$sample"
"$build/tools/quorix-sample" "$sample" --seed 7 --size "$size" >/dev/null

# fresh_copy DIR: the sample with its own settings file and bulletin folder;
# the host's files are only read, so they are linked.
fresh_copy() {
  rm -rf "$1" && mkdir -p "$1/OUT"
  cp "$sample/QUORIXNT.CFG" "$1/"
  ln -s "$sample/BBS" "$1/BBS"
}

# changed_records FILE: how many node records differ from the sample's.
changed_records() {
  { cmp -l "$sample/QUORIXNT.CFG" "$1" 2>/dev/null || true; } |
    awk '$1 > 3308 { seen[int(($1 - 3309) / 220)] = 1 } END { print length(seen) }'
}

# The clean run, timed three times (the median sets the moments).
clean="$work/clean"
times=()
for attempt in 1 2 3; do
  fresh_copy "$clean"
  clean_start=$(date +%s%N)
  (cd "$clean" && "$quorix" >"$clean/log.txt" 2>&1) || { echo "the clean run failed:"; tail -n 5 "$clean/log.txt"; exit 1; }
  times+=($(($(date +%s%N) - clean_start)))
done
clean_ns=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 2p)
echo "clean run: $((clean_ns / 1000000)) ms, $(changed_records "$clean/QUORIXNT.CFG") node records updated"

signals=(KILL TERM INT)
failures=0
interrupted=0
for ((i = 1; i <= moments; i++)); do
  run="$work/run-$i"
  fresh_copy "$run"
  signal=${signals[$(((i - 1) % 3))]}
  delay_ns=$((clean_ns * i / (moments + 1)))
  delay=$(printf '%d.%09d' $((delay_ns / 1000000000)) $((delay_ns % 1000000000)))
  # A background command ignores SIGINT unless told otherwise.
  (cd "$run" && exec env --default-signal=INT "$quorix" >"$run/interrupted.txt" 2>&1) &
  pid=$!
  sleep "$delay"
  kill -s "$signal" "$pid" 2>/dev/null || true
  set +e
  wait "$pid" 2>/dev/null
  interrupted_status=$?
  set -e
  done_at_signal=$(changed_records "$run/QUORIXNT.CFG")
  set +e
  (cd "$run" && "$quorix" >"$run/rerun.txt" 2>&1)
  rerun_status=$?
  set -e
  if [ "$rerun_status" -ne 0 ]; then
    verdict="FAILED: the rerun exited with $rerun_status"
  elif ! cmp -s "$clean/QUORIXNT.CFG" "$run/QUORIXNT.CFG"; then
    verdict="FAILED: the settings file differs from the clean run's"
  else
    verdict="same settings file"
  fi
  case "$verdict" in FAILED*) failures=$((failures + 1)) ;; esac
  [ "$interrupted_status" -ne 0 ] && interrupted=$((interrupted + 1))
  printf 'moment %2d: SIG%-4s at %4d ms, exit %3d, %2s node records written; rerun: %s\n' \
    "$i" "$signal" $((delay_ns / 1000000)) "$interrupted_status" "$done_at_signal" "$verdict"
done

echo "$((moments - failures)) of $moments reruns ended with the clean run's settings file;" \
  "$interrupted runs were stopped by their signal, the others had ended before it" \
  "($(( ($(date +%s%N) - started) / 1000000 )) ms in all)"
[ "$failures" -eq 0 ]
