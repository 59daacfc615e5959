#!/usr/bin/env bash
# Builds everything three times (warnings as errors; then with the address and
# undefined-behaviour sanitizers; then with the thread sanitizer, for the
# workers and flushing threads beside the main thread) and runs all tests in
# each build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
for variant in release asan tsan; do
  case "$variant" in
    release) flags=(-DCMAKE_BUILD_TYPE=Release) ;;  # the demo's build type: its warnings fail here
    asan) flags=(-DCMAKE_BUILD_TYPE=Debug -DQUORIX_SANITIZE=ON) ;;
    tsan) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIX_SANITIZE_THREADS=ON) ;;
  esac
  echo "== $variant build"
  cmake -S . -B "build/$variant" -DQUORIX_WERROR=ON "${flags[@]}" >/dev/null
  cmake --build "build/$variant" -j"$jobs"
  echo "== $variant tests"
  ctest --test-dir "build/$variant" --output-on-failure -j"$jobs"
done
