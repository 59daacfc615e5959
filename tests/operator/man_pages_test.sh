#!/usr/bin/env bash
# Every man page must be lint-clean: groff with all warnings prints nothing.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 PAGE..." >&2; exit 2; }
status=0
for page in "$@"; do
  warnings="$(groff -ww -z -man "$page" 2>&1)" || { echo "groff failed on $page" >&2; status=1; }
  if [ -n "$warnings" ]; then
    echo "$page:" >&2
    echo "$warnings" >&2
    status=1
  fi
done
exit $status
