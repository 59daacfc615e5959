#!/usr/bin/env bash
# Runs quorix from a base commit and from the working tree on the same sample
# BBSs and compares everything a run leaves behind: every bulletin, the settings
# file and the exit code. Only what a change means to alter may differ.
#
#   scripts/compare-outputs.sh [BASE_REF] [SIZE...]   (default: origin of main's
#   last landed commit, HEAD; sizes small medium huge)
#
# The samples come from the base commit's quorix-sample, so a change to the
# sample builder does not hide a change in quorix. Work goes to build/compare;
# the base build and the samples are kept in QUORIX_COMPARE_CACHE (default the
# same folder), so several checkouts can share them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
base_ref="${1:-HEAD}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(small medium huge)

work="$root/build/compare"
base_sha="$(git -C "$root" rev-parse --short "$base_ref")"
cache="${QUORIX_COMPARE_CACHE:-$work}"
base_src="$cache/base-$base_sha/src"
base_build="$cache/base-$base_sha/build"
current_build="$work/current"
jobs=$(nproc 2>/dev/null || echo 2)
mkdir -p "$work" "$cache"

build() { # source dir, build dir
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$2" -j"$jobs" --target quorix quorix-sample >"$2.log" 2>&1 || { tail -n 30 "$2.log"; exit 1; }
}

if [ ! -x "$base_build/run/quorix" ]; then
  rm -rf "$base_src" && mkdir -p "$base_src"
  git -C "$root" archive "$base_sha" | tar -x -C "$base_src"
  echo "building base $base_sha"
  build "$base_src" "$base_build"
fi
echo "building the working tree"
build "$root" "$current_build"

status=0
for size in "${sizes[@]}"; do
  sample="$cache/sample-$base_sha-$size"
  if [ ! -f "$sample/QUORIXNT.CFG" ]; then
    rm -rf "$sample"
    "$base_build/tools/quorix-sample" "$sample" --seed 7 --size "$size" >/dev/null
  fi
  for side in base current; do
    run="$work/run-$size-$side"
    rm -rf "$run" && mkdir -p "$run/OUT"
    # Inputs are only read: link them; the settings file is written, so copy it.
    for entry in "$sample"/*; do
      name="$(basename "$entry")"
      case "$name" in
        QUORIXNT.CFG) cp "$entry" "$run/$name" ;;
        OUT) ;;
        *) ln -s "$entry" "$run/$name" ;;
      esac
    done
    if [ "$side" = base ]; then binary="$base_build/run/quorix"; else binary="$current_build/run/quorix"; fi
    set +e
    (cd "$run" && "$binary" >"$work/log-$size-$side.txt" 2>&1)
    echo $? >"$run/exit-code"
    set -e
  done
  if diff -r "$work/run-$size-base" "$work/run-$size-current" >"$work/diff-$size.txt" 2>&1; then
    echo "$size: identical ($(ls "$work/run-$size-base/OUT" | wc -l) bulletins, settings file, exit code $(cat "$work/run-$size-base/exit-code"))"
  else
    echo "$size: DIFFERENT, see $work/diff-$size.txt"
    head -n 20 "$work/diff-$size.txt"
    status=1
  fi
done
exit $status
