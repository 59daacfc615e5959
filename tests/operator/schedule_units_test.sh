#!/usr/bin/env bash
# The systemd service and timer examples, as installed with the prefix /usr
# and copied as a sysop would, pass systemd-analyze verify without a single
# warning (it exits 0 on some).
set -euo pipefail
build="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
# The units they depend on (sysinit.target, timers.target) come from this machine.
mkdir -p "$root/usr/lib/systemd" "$root/etc/systemd/system"
cp -r /usr/lib/systemd/system "$root/usr/lib/systemd/"
cp "$root/usr/share/doc/quorix/examples/quorix.service" "$root/usr/share/doc/quorix/examples/quorix.timer" \
  "$root/etc/systemd/system/"
grep -q '^ExecStart=/usr/bin/quorix --history ' "$root/etc/systemd/system/quorix.service" ||
  { echo "the installed service does not run /usr/bin/quorix" >&2; exit 1; }
output="$(MANPATH="$root/usr/share/man" systemd-analyze verify --root="$root" quorix.service quorix.timer 2>&1)" ||
  { echo "$output" >&2; exit 1; }
[ -z "$output" ] || { echo "$output" >&2; exit 1; }
