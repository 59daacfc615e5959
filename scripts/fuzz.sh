#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address and undefined-behaviour
# sanitizers) and runs each for SECONDS (default 60), one after the other,
# starting from the seed corpus in fuzz/corpus/<target>/.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]      (default: every target)
#   scripts/fuzz.sh --minutes N [TARGET...]    every target side by side, each
#                                              pinned to a core of its own, for
#                                              N minutes; a table at the end
#
# Inputs the fuzzer finds interesting are kept in build/fuzz/runs/<target>/corpus,
# so a later run goes on from there; an input that breaks a target is written
# to build/fuzz/runs/<target>/findings/ and the script fails. Replay one with
#   build/fuzz/fuzz/fuzz_<target> build/fuzz/runs/<target>/findings/crash-...
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
side_by_side=0
if [ "${1:-}" = --minutes ]; then
  side_by_side=1
  case "${2:-}" in '' | *[!0-9]*) echo "usage: scripts/fuzz.sh --minutes N [TARGET...]" >&2; exit 2 ;; esac
  seconds=$(( $2 * 60 ))
  shift 2
else
  seconds="${1:-60}"
  shift || true
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(log_pass settings user_scan catalogue view toml)
case "$seconds" in '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]" >&2; exit 2 ;; esac

QUORIX_FUZZ=ON "$root/scripts/install-deps.sh"
build="$root/build/fuzz"
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8
CXX=clang++ cmake -S "$root" -B "$build" -DQUORIX_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE= \
  -DCMAKE_CXX_FLAGS="-O2 -g" >/dev/null
cmake --build "$build" -j"$jobs" --target "${targets[@]/#/fuzz_}" >"$build/build.log" 2>&1 ||
  { tail -n 30 "$build/build.log"; exit 1; }

# Longest input per target: room for the target's fixed front part and a few
# records or lines, so the time goes into many small inputs.
max_len() {
  case "$1" in
    log_pass) echo 2400 ;;  # 1205 bytes of labels, cut-off and node, then the log
    settings) echo 4400 ;;  # the SettingsRecord, the labels and a few node records
    view) echo 1200 ;;
    *) echo 3000 ;;
  esac
}

# One target's run in build/fuzz/runs/<target>: corpus, findings, log.
run_target() { # target, then the command to start it with (empty, or taskset ...)
  local target="$1"
  shift
  local work="$build/runs/$target"
  mkdir -p "$work/corpus" "$work/findings"
  "$@" "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$(max_len "$target")" -print_final_stats=1 \
    -artifact_prefix="$work/findings/" "$work/corpus" "$root/fuzz/corpus/$target" >"$work/log.txt" 2>&1
}

# The figures of a finished run, from its log; fails for a run with findings.
report_target() { # target, exit status, resident KiB after five minutes and near the end (or empty)
  local target="$1" result="$2" rss5="${3:-}" rss_end="${4:-}"
  local work="$build/runs/$target"
  local runs rate coverage peak
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log.txt")"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log.txt")"
  peak="$(sed -n 's/^stat::peak_rss_mb: *//p' "$work/log.txt")"
  coverage="$(grep -o 'cov: [0-9]*' "$work/log.txt" | tail -n 1 || true)"
  if [ "$result" -eq 0 ]; then
    local at5=""
    [ -z "$rss5" ] || at5=", $((rss5 / 1024)) MB resident after 5 min"
    [ -z "$rss5" ] || [ -z "$rss_end" ] ||
      at5="$at5, $((rss_end / 1024)) MB at the end ($(awk -v a="$rss5" -v b="$rss_end" 'BEGIN { printf "%+.0f%%", (b - a) * 100 / a }'))"
    echo "$target: ${runs:-?} runs, ${rate:-?}/s, peak ${peak:-?} MB$at5, $coverage, no findings"
  else
    echo "$target: FAILED after ${runs:-?} runs, see $work/log.txt; findings in $work/findings/"
    grep -m 3 -E 'ERROR|property broken|SUMMARY' "$work/log.txt" || tail -n 20 "$work/log.txt"
    return 1
  fi
}

status=0
if [ "$side_by_side" = 0 ]; then
  for target in "${targets[@]}"; do
    set +e
    run_target "$target"
    result=$?
    set -e
    report_target "$target" "$result" || status=1
  done
  exit $status
fi

# Side by side: target i on the i-th core this script may run on (so that
# `taskset -c 8-13 scripts/fuzz.sh --minutes 60` keeps the others free); each
# run's resident memory is read after five minutes and half a minute before
# the end, to compare (the peak includes the corpus read at the start).
allowed=()
for range in $(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status | tr ',' ' '); do
  if [[ "$range" == *-* ]]; then
    for ((core = ${range%-*}; core <= ${range#*-}; core++)); do allowed+=("$core"); done
  else
    allowed+=("$range")
  fi
done
[ ${#allowed[@]} -gt 0 ] || allowed=(0)
declare -A pids rss_at_five rss_at_end
i=0
for target in "${targets[@]}"; do
  run_target "$target" taskset -c "${allowed[$(( i % ${#allowed[@]} ))]}" &
  pids[$target]=$!
  i=$((i + 1))
done
resident() { # target: the fuzzer's resident KiB, or nothing once it has ended
  local fuzzer
  fuzzer=$(pgrep -f "fuzz/fuzz_$1 " | head -n 1 || true)
  [ -z "$fuzzer" ] || awk '/^VmRSS:/ {print $2}' "/proc/$fuzzer/status" 2>/dev/null || true
}
if [ "$seconds" -gt 360 ]; then
  sleep 300
  for target in "${targets[@]}"; do rss_at_five[$target]=$(resident "$target"); done
  sleep $((seconds - 330))
  for target in "${targets[@]}"; do rss_at_end[$target]=$(resident "$target"); done
fi
for target in "${targets[@]}"; do
  set +e
  wait "${pids[$target]}"
  result=$?
  set -e
  report_target "$target" "$result" "${rss_at_five[$target]:-}" "${rss_at_end[$target]:-}" || status=1
done
exit $status
