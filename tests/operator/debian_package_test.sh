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
# Every dependency must be a package this machine has (the package installs here).
for name in $(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/ //g' | sort -u); do
  dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q "install ok installed" ||
    { echo "dependency $name is not an installed package" >&2; status=1; }
done

root="$work/root"
dpkg-deb -x "${package[0]}" "$root"
for file in usr/bin/quorix usr/share/man/man1/quorix.1.gz usr/share/doc/quorix/examples/quorix.timer; do
  [ -e "$root/$file" ] || { echo "not in the package: $file" >&2; status=1; }
done

# The packaged quorix runs on a sample the way the crontab example runs it:
# its variables and command, with the BBS directory and /usr moved here.
crontab="$root/usr/share/doc/quorix/examples/quorix.crontab"
"$root/usr/bin/quorix-sample" "$work/bbs" --seed 3 >/dev/null
{
  grep -E '^[A-Z_]+=' "$crontab" | sed 's/^/export /'
  grep -E '^[0-9*]' "$crontab" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; print }'
} | sed "s|/srv/bbs|$work/bbs|g; s|/usr/bin/|$root/usr/bin/|g" >"$work/cron-job.sh"
grep -q "cd $work/bbs && $root/usr/bin/quorix" "$work/cron-job.sh" || { echo "no quorix job in $crontab" >&2; exit 1; }
sh "$work/cron-job.sh" </dev/null >"$work/run.log" 2>&1 ||
  { echo "packaged quorix failed with $?:" >&2; cat "$work/cron-job.sh" "$work/run.log" >&2; exit 1; }
for bulletin in ACT000.BBS WHOCALLD.BBS FILES.TXT TOPFILES.BBS TOPCALL.BBS TOPUPDN.BBS; do
  [ -s "$work/bbs/OUT/$bulletin" ] || { echo "packaged quorix wrote no $bulletin" >&2; status=1; }
done
exit $status
