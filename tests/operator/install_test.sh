#!/usr/bin/env bash
# cmake --install puts the programs, their man pages and the documentation
# where a sysop looks for them, and the installed programs run.
set -euo pipefail
build="$1" version="$2"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

expected=(
  bin/quorix bin/quorix-cfg bin/quorix-sample bin/quorix-view
  share/man/man1/quorix.1.gz share/man/man1/quorix-cfg.1.gz
  share/man/man1/quorix-sample.1.gz share/man/man1/quorix-view.1.gz
  share/doc/quorix/README.md
  share/doc/quorix/examples/quorix.crontab
  share/doc/quorix/examples/quorix.service
  share/doc/quorix/examples/quorix.timer
)
status=0
for file in "${expected[@]}"; do
  [ -s "$prefix/$file" ] || { echo "not installed: $file" >&2; status=1; }
done
for program in quorix quorix-cfg quorix-sample quorix-view; do
  [ -x "$prefix/bin/$program" ] || { echo "not executable: bin/$program" >&2; status=1; }
done
extra="$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort | comm -23 - <(printf '%s\n' "${expected[@]}" | sort))"
[ -z "$extra" ] || { echo "installed but not expected:" >&2; echo "$extra" >&2; status=1; }

# The installed pages are the lint-clean ones, with the project's version.
for page in "$prefix"/share/man/man1/*.1.gz; do
  gzip -dc "$page" | grep -q "^\.TH .* \"quorix $version\"" || { echo "no version in $page" >&2; status=1; }
done
shown="$("$prefix/bin/quorix-cfg" --version)"
[ "$shown" = "quorix-cfg $version" ] || { echo "installed quorix-cfg --version: $shown" >&2; status=1; }
exit $status
