#!/usr/bin/env bash
# Static checks: clang-tidy with the tree's .clang-tidy files and cppcheck,
# over every source file of a build's compilation database. Fails on any
# finding. Usage: scripts/static-checks.sh [BUILD_DIR] (default build/static).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/static}
QUORIX_STATIC_CHECKS=ON scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
if [ "$jobs" -gt 8 ]; then jobs=8; fi

cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# Generated sources and headers must exist before the checks read them.
cmake --build "$build" -j"$jobs" >/dev/null

sources='/(activity|bench|catalogue|history|text|records|work|files|fuzz|host|run|screen|settings|tests|tools|users)/[^/]+\.cc$'
tidy=$(command -v run-clang-tidy || command -v run-clang-tidy-14)
echo "== clang-tidy"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! "$tidy" -p "$build" -j "$jobs" -quiet "$(pwd)$sources" >"$log" 2>&1; then
  grep -E -A3 '(warning|error): ' "$log" || cat "$log"
  echo "clang-tidy found problems" >&2
  exit 1
fi

echo "== cppcheck"
# readdirCalled, localtimeCalled: only the main thread searches directories
#   and reads the local time (worker threads only read logs); readdir_r is
#   deprecated.
# useInitializationList: test fixtures fill members in their constructor bodies.
cppcheck --project="$build/compile_commands.json" --library=googletest --library=posix \
  --enable=warning,performance,portability --std=c++20 --inline-suppr --quiet -j"$jobs" \
  --error-exitcode=1 -i "$build" --suppress='*:/usr/*' --suppress='*:*/_deps/*' \
  --suppress=readdirCalled --suppress=localtimeCalled --suppress=useInitializationList
echo "static checks clean"
