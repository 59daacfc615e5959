#!/usr/bin/env bash
# Cross-builds for Windows, runs the whole test suite under Wine, then runs
# the Linux and the Windows quorix on the same sample BBSs and checks that
# they write the same bytes: every bulletin, the settings file and the exit
# code, and the same plain log but for times and host paths.
#
#   scripts/test-windows.sh [SIZE...]   (sample sizes, default: small medium)
#
# The Linux programs come from QUORIX_LINUX_BUILD (default build/release, as
# scripts/test.sh leaves it; built here when missing).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(small medium)
jobs=$(nproc 2>/dev/null || echo 2)
start=$SECONDS

echo "== windows build"
"$root/scripts/build-windows.sh"
build="$root/build/windows"

# A Wine prefix of the build's own, made once; no messages from Wine itself.
export WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine="$(command -v wine || command -v wine64 || echo /usr/lib/wine/wine64)"
wineserver="$(command -v wineserver || echo /usr/lib/wine/wineserver64)"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot --init >/dev/null 2>&1 || true
  "$wineserver" --wait || true
fi
# One Wine server for the whole run: many programs starting at once while
# none runs can race to start it, and one of them then fails to run. Wine's
# own background programs start here, away from the pipes of the tests
# (they would hold a test's output open for as long as the server lives).
"$wineserver" --persistent 2>/dev/null || true  # one may run already
"$wine" wineboot </dev/null >/dev/null 2>&1 || true
trap '"$wineserver" --kill >/dev/null 2>&1 || true' EXIT

echo "== windows tests (under Wine)"
# Now and then, with many programs starting at once, Wine fails to start one
# (no output at all). A test gets one more try; a real failure fails both.
ctest --test-dir "$build" --output-on-failure -j"$jobs" --repeat until-pass:2

echo "== same bulletins from the Linux and the Windows build"
linux="${QUORIX_LINUX_BUILD:-$root/build/release}"
if [ ! -x "$linux/run/quorix" ] || [ ! -x "$linux/tools/quorix-sample" ]; then
  linux="$build-linux-reference"
  cmake -S "$root" -B "$linux" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$linux" -j"$jobs" --target quorix quorix-sample >"$linux.log" 2>&1 || { tail -n 30 "$linux.log"; exit 1; }
fi
work="$build/compare"
status=0
for size in "${sizes[@]}"; do
  sample="$work/sample-$size"
  rm -rf "$sample"
  "$linux/tools/quorix-sample" "$sample" --seed 7 --size "$size" >/dev/null
  for side in linux windows; do
    run="$work/run-$size-$side"
    rm -rf "$run" && cp -r "$sample" "$run"
    set +e
    if [ "$side" = linux ]; then
      (cd "$run" && "$linux/run/quorix" >"$work/log-$size-$side.txt" 2>&1)
    else
      (cd "$run" && "$wine" "$build/run/quorix.exe" >"$work/log-$size-$side.txt" 2>&1)
    fi
    echo $? >"$run/exit-code"
    set -e
    # The log is compared too, less what must differ: the times, how long the
    # steps took, and the run folder as each system names it.
    if [ "$side" = linux ]; then folder="$run"; else folder="Z:${run//\//\\}"; fi
    sed -E -e "s|^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}([+-][0-9]{2}:[0-9]{2})? |TIME |" \
      -e "s/(took|done in) [0-9.]+ s/\1 N s/g" "$work/log-$size-$side.txt" |
      FOLDER="$folder" awk '{ f = ENVIRON["FOLDER"]; while ((i = index($0, f)) > 0) $0 = substr($0, 1, i - 1) "RUN" substr($0, i + length(f)); print }' |
      sed 's|\\|/|g' >"$run/run.log"
  done
  # Both ran the same day, so the per-day averages and the file list's date agree.
  if diff -r "$work/run-$size-linux" "$work/run-$size-windows" >"$work/diff-$size.txt" 2>&1; then
    echo "$size: identical ($(ls "$work/run-$size-linux/OUT" | wc -l) bulletins, settings file, log, exit code $(cat "$work/run-$size-linux/exit-code"))"
  else
    echo "$size: DIFFERENT, see $work/diff-$size.txt"
    head -n 20 "$work/diff-$size.txt"
    status=1
  fi
done
echo "windows part: $((SECONDS - start)) s"
exit $status
