#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address and undefined-behaviour
# sanitizers) and runs each for SECONDS (default 60), one after the other,
# starting from the seed corpus in fuzz/corpus/<target>/.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]      (default: every target)
#
# Inputs the fuzzer finds interesting are kept in build/fuzz/runs/<target>/corpus,
# so a later run goes on from there; an input that breaks a target is written
# to build/fuzz/runs/<target>/findings/ and the script fails. Replay one with
#   build/fuzz/fuzz/fuzz_<target> build/fuzz/runs/<target>/findings/crash-...
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
shift || true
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

status=0
for target in "${targets[@]}"; do
  work="$build/runs/$target"
  mkdir -p "$work/corpus" "$work/findings"
  set +e
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$(max_len "$target")" -print_final_stats=1 \
    -artifact_prefix="$work/findings/" "$work/corpus" "$root/fuzz/corpus/$target" >"$work/log.txt" 2>&1
  result=$?
  set -e
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log.txt")"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log.txt")"
  coverage="$(grep -o 'cov: [0-9]*' "$work/log.txt" | tail -n 1 || true)"
  if [ "$result" -eq 0 ]; then
    echo "$target: ${runs:-?} runs, ${rate:-?}/s, $coverage, no findings"
  else
    echo "$target: FAILED after ${runs:-?} runs, see $work/log.txt; findings in $work/findings/"
    grep -m 3 -E 'ERROR|property broken|SUMMARY' "$work/log.txt" || tail -n 20 "$work/log.txt"
    status=1
  fi
done
exit $status
