#!/usr/bin/env bash
# Writes the seed corpora under fuzz/corpus/<target>/ from a small sample BBS:
# a few inputs per target, each cut to a few KiB, in the layout its target
# reads (see the comment at the top of each *_fuzzer.cc).
#
#   fuzz/make-seeds.sh BUILD_DIR    (a build with quorix, quorix-sample and quorix-cfg)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:?usage: fuzz/make-seeds.sh BUILD_DIR}" && pwd)"
corpus="$root/fuzz/corpus"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

sample="$work/sample"
"$build/tools/quorix-sample" "$sample" --seed 7 --size small >/dev/null
cp "$sample/QUORIXNT.CFG" "$work/fresh.cfg"
(cd "$sample" && "$build/run/quorix" >/dev/null)
bbs="$sample/BBS"

# bytes FILE OFFSET COUNT: COUNT bytes of FILE from OFFSET.
bytes() { tail -c +"$(($2 + 1))" "$1" | head -c "$3"; }
# The first COUNT bytes of FILE, cut back to the last whole line.
lines() { head -c "$2" "$1" | awk 'BEGIN { RS = "\n"; ORS = "\n" } { print }' | head -n -1; }
u16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
zeros() { head -c "$1" /dev/zero; }

rm -rf "${corpus:?}"/*
mkdir -p "$corpus"/{log_pass,settings,user_scan,catalogue,view,toml}

# log_pass: labels block, cut-off LastCall, node, log.
labels="$work/labels"
bytes "$work/fresh.cfg" 2108 1200 >"$labels"
{ cat "$labels"; zeros 4; printf '\x00'; lines "$bbs/ACTIVITY.001" 3000; } >"$corpus/log_pass/node1-head"
{ cat "$labels"; zeros 4; printf '\x04'; tail -c 2500 "$bbs/ACTIVITY.005"; } >"$corpus/log_pass/node5-tail"
{ cat "$labels"; printf '\x00\x00\x6c\x20'; printf '\x01'; lines "$bbs/ACTIVITY.002" 2000; } >"$corpus/log_pass/cut-off-march-1996"
{ zeros 1205; lines "$bbs/ACTIVITY.003" 1500; } >"$corpus/log_pass/no-labels"
# Short enough for the target's check of reading in small blocks.
{ cat "$labels"; zeros 4; printf '\x00'; lines "$bbs/ACTIVITY.001" 1000; } >"$corpus/log_pass/node1-short"

# settings: the settings file cut after a few node records, before and after a run.
head -c 4188 "$work/fresh.cfg" >"$corpus/settings/fresh-4-nodes"
head -c 3968 "$sample/QUORIXNT.CFG" >"$corpus/settings/after-run-3-nodes"
head -c 2500 "$sample/QUORIXNT.CFG" >"$corpus/settings/no-node-records"
head -c 1024 "$bbs/MAKEWILD.DAT" >"$corpus/settings/host-record"

# user_scan: ExtensionCount, places, switches, ExcludedUsers, user file.
extensions="$(od -An -tu2 -j803 -N2 "$bbs/MAKEWILD.DAT" | tr -d ' ')"
block=$((870 + 4 * extensions))
excluded="$work/excluded"
bytes "$work/fresh.cfg" 44 260 >"$excluded"
users="$bbs/USERS/ALLUSERS.DAT"
{ u16 "$extensions"; printf '\x0a\x03'; cat "$excluded"; head -c $((block * 4)) "$users"; } >"$corpus/user_scan/four-users"
{ u16 "$extensions"; printf '\x03\x01'; zeros 260; bytes "$users" $((block * 10)) $((block * 3 + 100)); } >"$corpus/user_scan/three-places-cut-short"
{ u16 0; printf '\x0a\x02'; cat "$excluded"; head -c 870 "$users"; } >"$corpus/user_scan/no-extensions"

# catalogue: selector, area image length, areas, file records.
areas="$bbs/FILEAREA.DAT"
files="$bbs/FILES/ALLFILES.DAT"
area_bytes=$(stat -c %s "$areas")
{ printf '\x01'; u16 "$area_bytes"; cat "$areas"; head -c $((297 * 10)) "$files"; } >"$corpus/catalogue/ten-records"
{ printf '\x16'; u16 606; head -c 606 "$areas"; head -c $((297 * 6 + 120)) "$files"; } >"$corpus/catalogue/two-areas-cut-record"
{ printf '\x0d'; u16 0; bytes "$files" $((297 * 40)) $((297 * 8)); } >"$corpus/catalogue/no-areas"

# view: flags, bulletin.
out="$sample/OUT"
{ printf '\x01'; cat "$out/TOPCALL.BBS"; } >"$corpus/view/top-callers"
{ printf '\x03'; head -c 3000 "$out/WHOCALLD.BBS"; } >"$corpus/view/who-called"
{ printf '\x00'; cat "$out/ACT001.BBS"; } >"$corpus/view/activity"
{ printf '\x02'; lines "$out/FILES.TXT" 2500; } >"$corpus/view/file-list"

# toml: what quorix-cfg show prints, before and after a run, and a short text.
"$build/tools/quorix-cfg" show "$work/fresh.cfg" >"$corpus/toml/fresh"
"$build/tools/quorix-cfg" show "$sample/QUORIXNT.CFG" >"$work/after"
lines "$work/after" 4000 | awk '/^\[\[history\]\]/ { n++ } n < 3' >"$corpus/toml/after-run"
printf '[reports]\nActLog = true\n[selection]\nnodes = "1-3,7"\n' >"$corpus/toml/short"

du -sh "$corpus"/* | sed "s|$corpus/||"
