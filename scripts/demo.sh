#!/usr/bin/env bash
# Builds quorix and its tools, writes the small sample BBS into the build
# tree, runs quorix on it and shows two of its bulletins as callers see them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUORIX_BUILD_DIR:-$root/build/demo}"
sample="$build/sample"

# Only what the programs need to build; the tests' packages are left out.
QUORIX_DEPS=program "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" >/dev/null

# A fresh sample each time, so quorix finds the logged calls new again; its
# calls are dated up to today, so the who-called list and averages have figures.
"$build/tools/quorix-sample" "$sample" --seed 1 --size small --force
rm -rf "$sample/history"
(cd "$sample" && "$build/run/quorix" --history "$sample/history")

for bulletin in ACT000.BBS TOPCALL.BBS; do
  echo
  echo "== $sample/OUT/$bulletin =="
  "$build/tools/quorix-view" --no-pause "$sample/OUT/$bulletin"
done

# The same bulletins as a web site, its dashboard drawn from the run record.
"$build/tools/quorix-view" --html "$sample/OUT" "$sample/web" --history "$sample/history" >/dev/null

echo
echo "quorix read the sample BBS in $sample and wrote these bulletins into $sample/OUT:"
ls -1 "$sample/OUT" | sed 's/^/  /'
echo "The node statistics were updated inside $sample/QUORIXNT.CFG."
echo
echo "View a bulletin on the terminal:  $build/tools/quorix-view $sample/OUT/WHOCALLD.BBS"
echo "View them on the web:             open $sample/web/index.html in a browser"
echo "                                  (rebuild it with $build/tools/quorix-view --html $sample/OUT $sample/web"
echo "                                   --history $sample/history; each night's run adds to the history)"
echo "Next, run quorix on your own BBS: make its settings file with"
echo "  $build/tools/quorix-cfg new /srv/bbs/QUORIXNT.CFG    (change fields with $build/tools/quorix-cfg set)"
echo "and run it from the BBS directory:"
echo "  cd /srv/bbs && $build/run/quorix"
