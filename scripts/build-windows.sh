#!/usr/bin/env bash
# Cross-builds quorix.exe, the tools and the test programs for 64-bit Windows
# into build/windows (the programs in build/windows/run and build/windows/tools).
# The .exe files need no DLLs beyond Windows' own.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QUORIX_WINDOWS=ON "$root/scripts/install-deps.sh"

build="$root/build/windows"
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DQUORIX_GTEST_SOURCE=/usr/src/googletest -DCMAKE_BUILD_TYPE=Release -DQUORIX_WERROR=ON >/dev/null
cmake --build "$build" -j"$jobs"
