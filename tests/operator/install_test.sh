#!/usr/bin/env bash
# cmake --install puts the programs, their man pages and the documentation
# where a sysop looks for them, and the installed programs run.
set -euo pipefail
build="$1" version="$2" source="$3"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

expected=(
  bin/quorix bin/quorix-cfg bin/quorix-sample bin/quorix-view
  share/man/man1/quorix.1.gz share/man/man1/quorix-cfg.1.gz
  share/man/man1/quorix-sample.1.gz share/man/man1/quorix-view.1.gz
  share/doc/quorix/README.md
  share/doc/quorix/copyright
  share/doc/quorix/changelog.gz
  share/doc/quorix/examples/quorix.crontab
  share/doc/quorix/examples/quorix.logrotate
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
# Every colour and control code a page's source mentions (@CLS@, @PAUSE@,
# @1F@) is in the installed page as often: only the version is replaced.
for source_page in "$source"/man/*.1.in; do
  page="$prefix/share/man/man1/$(basename "$source_page" .in).gz"
  for code in $(grep -o '@[A-Z0-9]*@' "$source_page" | grep -v '^@PROJECT_VERSION@$' | sort -u); do
    want="$(grep -o "$code" "$source_page" | wc -l)"
    got="$(gzip -dc "$page" | grep -o "$code" | wc -l)"
    [ "$got" = "$want" ] || { echo "$(basename "$page"): $code $got times, the source has it $want times" >&2; status=1; }
  done
  if gzip -dc "$page" | grep -q '@PROJECT_VERSION@'; then echo "$(basename "$page"): version not replaced" >&2; status=1; fi
done
gzip -dc "$prefix/share/man/man1/quorix-view.1.gz" | grep -q '^\.B @CLS@$' ||
  { echo "quorix-view.1 lost its @CLS@" >&2; status=1; }

for program in quorix-cfg quorix-sample quorix-view; do
  for option in --version -V; do
    shown="$("$prefix/bin/$program" "$option")"
    [ "$shown" = "$program $version" ] || { echo "installed $program $option: $shown" >&2; status=1; }
  done
done
for option in --version -V; do
  shown="$("$prefix/bin/quorix" "$option")"
  [ "$(echo "$shown" | head -n 1)" = "quorix $version" ] || { echo "installed quorix $option: $shown" >&2; status=1; }
  [[ "$(echo "$shown" | sed -n 2p)" == "build: "* ]] || { echo "installed quorix $option has no build line: $shown" >&2; status=1; }
done

# The scheduling examples run the programs of this prefix; none is left with
# a placeholder or another prefix's path.
examples="$prefix/share/doc/quorix/examples"
for example in quorix.crontab quorix.service; do
  grep -v '^#' "$examples/$example" | grep -q '@' && { echo "$example: a placeholder is left" >&2; status=1; }
  grep -q "$prefix/bin/quorix --history /var/lib/quorix/history" "$examples/$example" ||
    { echo "$example does not run $prefix/bin/quorix" >&2; status=1; }
  grep -q "$prefix/bin/quorix-view --html OUT /var/www/bbs --history /var/lib/quorix/history" "$examples/$example" ||
    { echo "$example does not publish with $prefix/bin/quorix-view" >&2; status=1; }
  grep -q '/usr/bin/' "$examples/$example" && { echo "$example names /usr/bin" >&2; status=1; }
done
grep -q '>>/var/log/quorix/quorix.log 2>&1' "$examples/quorix.crontab" || { echo "the crontab keeps no log file" >&2; status=1; }
grep -q '^/var/log/quorix/quorix.log {' "$examples/quorix.logrotate" || { echo "logrotate: not the cron log" >&2; status=1; }
grep -q '^RequiresMountsFor=/srv/bbs$' "$examples/quorix.service" || { echo "service: no RequiresMountsFor" >&2; status=1; }
grep -q '^ReadWritePaths=.*/var/lib/quorix/history.*/var/www/bbs' "$examples/quorix.service" ||
  { echo "service: the history or web folder is not writable" >&2; status=1; }
exit $status
