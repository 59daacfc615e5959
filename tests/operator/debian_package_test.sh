#!/usr/bin/env bash
# cpack -G DEB makes a package whose dependencies are the shared libraries the
# programs use; unpacked, its quorix writes the bulletins of a sample BBS.
set -euo pipefail
build="$1" version="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; exit 1; }
package=("$work"/out/quorix_"$version"_*.deb)
[ -f "${package[0]}" ] || { echo "no package quorix_${version}_*.deb in:" >&2; ls "$work/out" >&2; exit 1; }

status=0
field() { dpkg-deb -f "${package[0]}" "$1"; }
[ "$(field Package)" = quorix ] || { echo "Package: $(field Package)" >&2; status=1; }
[ "$(field Version)" = "$version" ] || { echo "Version: $(field Version)" >&2; status=1; }
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || { echo "Architecture: $(field Architecture)" >&2; status=1; }
depends="$(field Depends)"
for library in libc6 libstdc++6 libgcc-s1; do
  [[ "$depends" == *"$library "* || "$depends" == *"$library," || "$depends" == *"$library" ]] ||
    { echo "Depends lacks $library: $depends" >&2; status=1; }
done
[[ "$depends" != *gtest* && "$depends" != *cli11* ]] || { echo "Depends has a build-only package: $depends" >&2; status=1; }
[[ "$depends" == *adduser* ]] || { echo "Depends lacks adduser (the postinst makes the user): $depends" >&2; status=1; }
maintainer="$(field Maintainer)"
[[ "$maintainer" == *"<"*@*.*">" && "$maintainer" != *localhost* ]] || { echo "Maintainer: $maintainer" >&2; status=1; }
# Every dependency must be a package this machine has (the package installs here).
for name in $(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/ //g' | sort -u); do
  dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" ||
    { echo "dependency $name is not an installed package" >&2; status=1; }
done

root="$work/root"
dpkg-deb -x "${package[0]}" "$root"
for file in usr/bin/quorix usr/share/man/man1/quorix.1.gz usr/share/doc/quorix/examples/quorix.timer \
            usr/share/doc/quorix/copyright usr/share/doc/quorix/changelog.gz \
            usr/share/doc/quorix/examples/quorix.logrotate; do
  [ -e "$root/$file" ] || { echo "not in the package: $file" >&2; status=1; }
done
grep -q '^Copyright: ' "$root/usr/share/doc/quorix/copyright" || { echo "copyright names no holder" >&2; status=1; }
gzip -dc "$root/usr/share/doc/quorix/changelog.gz" | head -n 1 | grep -q "^quorix ($version) " ||
  { echo "the changelog is not of version $version" >&2; status=1; }

# The postinst makes the system user and the folders the examples use.
dpkg-deb -e "${package[0]}" "$work/control"
postinst="$work/control/postinst"
[ -x "$postinst" ] || { echo "no executable postinst" >&2; status=1; }
grep -q 'adduser --system --group --home /var/lib/quorix' "$postinst" || { echo "postinst makes no system user" >&2; status=1; }
for folder in /var/lib/quorix/history /var/log/quorix; do
  grep -q "$folder" "$postinst" || { echo "postinst makes no $folder" >&2; status=1; }
done
sh -n "$postinst" || { echo "postinst: not valid sh" >&2; status=1; }

# lintian finds no error in the package, where it is installed.
if command -v lintian >/dev/null 2>&1; then
  findings="$(lintian --allow-root "${package[0]}" 2>&1 || true)"
  if echo "$findings" | grep -q '^E: '; then echo "lintian:" >&2; echo "$findings" >&2; status=1; fi
else
  echo "lintian is not installed: the package's lint is not checked (scripts/install-deps.sh installs it)"
fi

# The packaged quorix runs on a sample the way the crontab example runs it:
# its variables and command, with the BBS, web, history and log folders and
# /usr moved here. The publishing step needs quorix-view's --history: checked
# where the packaged quorix-view takes it.
crontab="$root/usr/share/doc/quorix/examples/quorix.crontab"
"$root/usr/bin/quorix-sample" "$work/bbs" --seed 3 >/dev/null
mkdir -p "$work/history" "$work/log"
job="$(grep -E '^[0-9*]' "$crontab" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; print }')"
"$root/usr/bin/quorix-view" --help | grep -q -- '--history' || job="${job%% && /usr/bin/quorix-view *}"
{
  grep -E '^[A-Z_]+=' "$crontab" | sed 's/^/export /'
  echo "$job"
} | sed "s|/srv/bbs|$work/bbs|g; s|/var/www/bbs|$work/web|g; s|/var/lib/quorix/history|$work/history|g;
         s|/var/log/quorix|$work/log|g; s|/usr/bin/|$root/usr/bin/|g" >"$work/cron-job.sh"
grep -q "cd $work/bbs && $root/usr/bin/quorix --history $work/history >>$work/log/quorix.log 2>&1" "$work/cron-job.sh" ||
  { echo "no quorix job in $crontab" >&2; cat "$work/cron-job.sh" >&2; exit 1; }
sh "$work/cron-job.sh" </dev/null >"$work/run.log" 2>&1 ||
  { echo "packaged quorix failed with $?:" >&2; cat "$work/cron-job.sh" "$work/run.log" "$work/log/quorix.log" >&2; exit 1; }
grep -q "Quorix $version starts" "$work/log/quorix.log" || { echo "the job's log has no run:" >&2; cat "$work/log/quorix.log" >&2; status=1; }
if [[ "$job" == *quorix-view* ]]; then
  [ -s "$work/web/index.html" ] || { echo "the job published no web site" >&2; status=1; }
fi
for bulletin in ACT000.BBS WHOCALLD.BBS FILES.TXT TOPFILES.BBS TOPCALL.BBS TOPUPDN.BBS; do
  [ -s "$work/bbs/OUT/$bulletin" ] || { echo "packaged quorix wrote no $bulletin" >&2; status=1; }
done
exit $status
