#!/usr/bin/env bash
# Builds everything twice (warnings as errors; then with the address and
# undefined-behaviour sanitizers) and runs all tests in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
for variant in release asan; do
  case "$variant" in
    release) flags=(-DCMAKE_BUILD_TYPE=Release) ;;  # the demo's build type: its warnings fail here
    asan) flags=(-DCMAKE_BUILD_TYPE=Debug -DQUORIX_SANITIZE=ON) ;;
  esac
  echo "== $variant build"
  cmake -S . -B "build/$variant" -DQUORIX_WERROR=ON "${flags[@]}" >/dev/null
  cmake --build "build/$variant" -j"$jobs"
  echo "== $variant tests"
  ctest --test-dir "build/$variant" --output-on-failure -j"$jobs"
done
