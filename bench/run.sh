#!/usr/bin/env bash
# Times quorix on the huge sample BBS against the cost of reading its inputs.
#
#   bench/run.sh [--runs N] [--one-core] [--no-scaling] [--only CASE...]
#
# Builds the release binaries (build/bench-release) and, when it is missing,
# the huge sample (quorix-sample --size huge --seed 7) in $QUORIX_BENCH_DATA
# (default build/bench-data). Then, round after round so that every figure
# sees the same machine state, it times
#   - the floor of each case: cat of the files that case reads, to /dev/null;
#   - the whole run, from a fresh copy of the sample's settings file, and its write floor: cp of
#     the bulletins it wrote into an empty folder, then one sync of that file system;
#   - each report alone, its switches only (set with quorix-cfg on a copy);
# and prints medians, the ratio to the floor and the peak resident memory
# (/usr/bin/time %M, file-backed pages included). The scaling series runs each
# report on copies of 1/8, 1/4, 1/2 and all of the records (the user and file
# records truncated, the first nodes' logs) and prints the time per record,
# then the time per record added from each size to the next.
# --one-core runs every command, floors included, under taskset -c 0.
# Cases for --only: whole filelist topfiles topupdn topcall activity whoyest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs=5
one_core=0
scaling=1
only=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --one-core) one_core=1; shift ;;
    --no-scaling) scaling=0; shift ;;
    --only) shift; while [ $# -gt 0 ] && [[ "$1" != --* ]]; do only+=("$1"); shift; done ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench/run.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "bench/run.sh: --runs needs a positive number" >&2; exit 2; }

QUORIX_BENCH=ON "$root/scripts/install-deps.sh"  # GNU time and the build's packages
build="$root/build/bench-release"
data="${QUORIX_BENCH_DATA:-$root/build/bench-data}"
sample="$data/huge"
work="$data/work"
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 8 ] || jobs=8
pin=()
[ "$one_core" = 0 ] || pin=(taskset -c 0)

echo "building release binaries in $build" >&2
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target quorix quorix-sample quorix-cfg quorix-view >"$build.log" 2>&1 ||
  { tail -n 30 "$build.log"; exit 1; }
quorix="$build/run/quorix"
cfg_tool="$build/tools/quorix-cfg"
view_tool="$build/tools/quorix-view"

if [ ! -f "$sample/.complete" ]; then
  echo "writing the huge sample into $sample" >&2
  rm -rf "$sample"
  "$build/tools/quorix-sample" "$sample" --seed 7 --size huge >/dev/null
  touch "$sample/.complete"
fi

# Report cases: the switches each one turns on (every other report switch off).
all_reports=(FileList TopFiles TopUpDn TopCall ActLog CombLog WhoYest)
declare -A switches=(
  [whole]="FileList TopFiles TopUpDn TopCall ActLog CombLog WhoYest"
  [filelist]="FileList"
  [topfiles]="FileList TopFiles"
  [topupdn]="TopUpDn"
  [topcall]="TopCall"
  [activity]="ActLog CombLog"
  [whoyest]="WhoYest"
)
cases=(whole filelist topfiles topupdn topcall activity whoyest)
scaled_cases=(filelist topfiles topupdn topcall activity whoyest)
if [ ${#only[@]} -gt 0 ]; then
  for c in "${only[@]}"; do [ "$c" = site ] || [ -n "${switches[$c]+x}" ] || { echo "bench/run.sh: no case $c" >&2; exit 2; }; done
  cases=()
  scaled=()
  for c in "${only[@]}"; do [ "$c" = site ] || cases+=("$c"); done
  for c in "${cases[@]}"; do [ "$c" = whole ] || scaled+=("$c"); done
  scaled_cases=("${scaled[@]}")
fi

# A sample directory's inputs for a case (the settings file and host record in every case).
inputs_of() { # case, sample dir, node count
  local dir="$1/BBS" nodes="$3"
  local list=("$1/QUORIXNT.CFG" "$dir/MAKEWILD.DAT")
  case "$2" in
    whole) list+=("$dir/FILEAREA.DAT" "$dir/FILES/ALLFILES.DAT" "$dir/USERS/ALLUSERS.DAT") ;;
    filelist|topfiles) list+=("$dir/FILEAREA.DAT" "$dir/FILES/ALLFILES.DAT") ;;
    topupdn|topcall) list+=("$dir/USERS/ALLUSERS.DAT") ;;
  esac
  case "$2" in
    whole|activity|whoyest) for n in $(seq 1 "$nodes"); do list+=("$(printf '%s/ACTIVITY.%03d' "$dir" "$n")"); done ;;
  esac
  printf '%s\n' "${list[@]}"
}

# Records a case handles: user blocks, file records or logged calls (separator lines).
records_of() { # case, sample dir, node count
  local dir="$2/BBS"
  case "$1" in
    filelist|topfiles) echo $(( $(stat -c %s "$dir/FILES/ALLFILES.DAT") / 297 - 1 )) ;;
    topupdn|topcall) echo $(( $(stat -c %s "$dir/USERS/ALLUSERS.DAT") / user_block )) ;;
    activity|whoyest)
      local n total=0
      for n in $(seq 1 "$3"); do total=$(( total + $(grep -c '^-' "$(printf '%s/ACTIVITY.%03d' "$dir" "$n")") )); done
      echo "$total" ;;
    whole) echo $(( $(records_of topcall "$2" "$3") + $(records_of filelist "$2" "$3") + $(records_of activity "$2" "$3") )) ;;
  esac
}

# The user file holds blocks of 870 bytes and 4 per extension item (host record offset 803).
extensions=$(od -An -tu2 -j803 -N2 "$sample/BBS/MAKEWILD.DAT" | tr -d ' ')
user_block=$(( 870 + 4 * extensions ))
user_count=$(( $(stat -c %s "$sample/BBS/USERS/ALLUSERS.DAT") / user_block ))
file_count=$(( $(stat -c %s "$sample/BBS/FILES/ALLFILES.DAT") / 297 - 1 ))

# A cut copy with 1/k of the records: links to the sample's files, truncated
# copies of the user and file records; the logs are cut by switching on only
# the first nodes. Every size of the series, the whole one too (k = 1), is such
# a copy written in large pieces: how a file was written decides how the page
# cache holds it, and a file written in small pieces (head -c) reads half as
# fast per byte, cat included, which would put a slope into the series.
cut_sample() { # k
  local k="$1" dir="$data/cut-$1"
  if [ ! -f "$dir/.complete-large-writes" ]; then
    echo "writing the 1/$k cut of the sample into $dir" >&2
    rm -rf "$dir" && mkdir -p "$dir/BBS/FILES" "$dir/BBS/USERS"
    cp "$sample/QUORIXNT.CFG" "$dir/"
    for entry in "$sample"/BBS/*; do
      case "$(basename "$entry")" in FILES|USERS) ;; *) ln -s "$entry" "$dir/BBS/" ;; esac
    done
    dd if="$sample/BBS/FILES/ALLFILES.DAT" of="$dir/BBS/FILES/ALLFILES.DAT" bs=4M iflag=count_bytes \
      count=$(( (1 + file_count / k) * 297 )) status=none
    dd if="$sample/BBS/USERS/ALLUSERS.DAT" of="$dir/BBS/USERS/ALLUSERS.DAT" bs=4M iflag=count_bytes \
      count=$(( user_count / k * user_block )) status=none
    touch "$dir/.complete-large-writes"
  fi
  echo "$dir"
}

# A run folder for a case on a sample: inputs linked, the prepared settings kept
# aside and copied in before each run, since a run writes the node statistics.
prepare_run() { # case, sample dir, node count -> run folder
  local run="$work/$(basename "$2")-$1" s
  rm -rf "$run" && mkdir -p "$run/OUT"
  ln -s "$2/BBS" "$run/BBS"
  cp "$2/QUORIXNT.CFG" "$run/settings.pristine"
  local assignments=("nodes=1-$3")
  for s in "${all_reports[@]}"; do
    if [[ " ${switches[$1]} " == *" $s "* ]]; then assignments+=("$s=on"); else assignments+=("$s=off"); fi
  done
  "$cfg_tool" set "$run/settings.pristine" "${assignments[@]}" >/dev/null
  inputs_of "$2" "$1" "$3" >"$run/inputs"
  echo "$run"
}

# Times one command, its output going to `sink`; appends "seconds peak-KiB" to the file.
time_into() { # times file, sink, command...
  local out="$1" sink="$2" start end
  shift 2
  start=$EPOCHREALTIME
  if ! /usr/bin/time -f '%M' -o "$work/time.out" "${pin[@]}" "$@" >"$sink" 2>"$work/last.err"; then
    echo "bench/run.sh: failed: $* (output in $sink, $work/last.err)" >&2
    tail -n 5 "$work/last.err" >&2
    exit 1
  fi
  end=$EPOCHREALTIME
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }') $(tail -n 1 "$work/time.out")" >>"$out"
}

time_floor() { # run folder
  time_into "$1/floor.times" /dev/null xargs -a "$1/inputs" -d '\n' cat --
}

time_case() { # run folder
  cp "$1/settings.pristine" "$1/QUORIXNT.CFG"
  rm -rf "$1/OUT" && mkdir "$1/OUT"
  (cd "$1" && time_into "$1/run.times" "$1/run.log" "$quorix")
}

# The write floor of a case: copying the bulletins the run just wrote into an
# empty folder beside them and syncing that file system once, the least a run
# that leaves them on the disk can do.
time_write_floor() { # run folder
  rm -rf "$1/write-floor"
  time_into "$1/write-floor.times" /dev/null sh -c 'cp -r "$1/OUT" "$1/write-floor" && sync -f "$1/write-floor"' sh "$1"
  rm -rf "$1/write-floor"
}

median() { # file, column
  sort -n -k"$2","$2" "$1" |
    awk -v c="$2" '{ v[NR] = $c } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

rm -rf "$work" && mkdir -p "$work"

# The main table: every case and its floor, interleaved round by round.
runs_main=()
for c in "${cases[@]}"; do runs_main+=("$(prepare_run "$c" "$sample" 255)"); done
# One untimed pass first, so that every round finds the inputs in the page cache.
for run in "${runs_main[@]}"; do xargs -a "$run/inputs" -d '\n' cat -- >/dev/null; done
for round in $(seq 1 "$runs"); do
  echo "round $round of $runs" >&2
  for run in "${runs_main[@]}"; do time_floor "$run"; time_case "$run"; time_write_floor "$run"; done
done

cores=$(nproc)
[ "$one_core" = 0 ] || cores="1 (taskset -c 0)"
echo "quorix on the huge sample ($user_count users, $file_count file records, 255 nodes); $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "machine: $(uname -m), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), cores used: $cores"
echo "medians of $runs runs, warm cache; floor: reading the inputs, write floor: copying the bulletins and"
echo "syncing them; ratio: the time to the larger floor"
echo
printf '| %-9s | %8s | %8s | %8s | %8s | %9s | %9s |\n' case time floor write ratio peak records
printf '|%s|%s|%s|%s|%s|%s|%s|\n' ----------- ---------- ---------- ---------- ---------- ----------- -----------
for i in "${!cases[@]}"; do
  c="${cases[$i]}"
  run="${runs_main[$i]}"
  t=$(median "$run/run.times" 1)
  f=$(median "$run/floor.times" 1)
  w=$(median "$run/write-floor.times" 1)
  m=$(sort -n -k2,2 "$run/run.times" | tail -n 1 | awk '{ printf "%.0f MiB", $2 / 1024 }')
  r=$(records_of "$c" "$sample" 255)
  printf '| %-9s | %7.3fs | %7.3fs | %7.3fs | %7.1fx | %9s | %9s |\n' "$c" "$t" "$f" "$w" \
    "$(awk -v t="$t" -v f="$f" -v w="$w" 'BEGIN { print t / (f > w ? f : w) }')" "$m" "$r"
done

# The site case: quorix-view --html on the bulletins of the whole run; its floor
# the cat of those bulletins.
if [ ${#only[@]} -eq 0 ] || [[ " ${only[*]} " == *" site "* ]]; then
  site_run="$(prepare_run whole "$sample" 255)"
  for round in $(seq 1 "$runs"); do time_case "$site_run"; done
  find "$site_run/OUT" -type f >"$site_run/bulletins"
  for round in $(seq 1 "$runs"); do
    time_into "$site_run/site-floor.times" /dev/null xargs -a "$site_run/bulletins" -d '\n' cat --
    rm -rf "$site_run/site"
    time_into "$site_run/site.times" "$site_run/site.log" "$view_tool" --html "$site_run/OUT" "$site_run/site"
  done
  t=$(median "$site_run/site.times" 1)
  f=$(median "$site_run/site-floor.times" 1)
  m=$(sort -n -k2,2 "$site_run/site.times" | tail -n 1 | awk '{ printf "%.0f MiB", $2 / 1024 }')
  printf '| %-9s | %7.3fs | %7.3fs | %7.1fx | %9s | %9s |\n' site "$t" "$f" \
    "$(awk -v t="$t" -v f="$f" 'BEGIN { print t / f }')" "$m" "$(wc -l <"$site_run/bulletins") files"
  # Against the quorix run that wrote those bulletins: about 3x at most.
  q=$(median "$site_run/run.times" 1)
  printf 'site: %.1fx the quorix run of the same BBS (%.3fs)\n' "$(awk -v t="$t" -v q="$q" 'BEGIN { print t / q }')" "$q"
fi

[ "$scaling" = 1 ] && [ ${#scaled_cases[@]} -gt 0 ] || exit 0

# The scaling series: the same reports on 1/8, 1/4, 1/2 and all of the records.
declare -A scaled_time scaled_records
for k in 8 4 2 1; do
  dir=$(cut_sample "$k")
  nodes=$(( (255 + k - 1) / k ))
  runs_cut=()
  for c in "${scaled_cases[@]}"; do runs_cut+=("$(prepare_run "$c" "$dir" "$nodes")"); done
  for run in "${runs_cut[@]}"; do xargs -a "$run/inputs" -d '\n' cat -- >/dev/null; done
  for round in $(seq 1 "$runs"); do
    echo "1/$k: round $round of $runs" >&2
    for run in "${runs_cut[@]}"; do time_case "$run"; done
  done
  for i in "${!scaled_cases[@]}"; do
    c="${scaled_cases[$i]}"
    scaled_time[$c,$k]=$(median "${runs_cut[$i]}/run.times" 1)
    scaled_records[$c,$k]=$(records_of "$c" "$dir" "$nodes")
  done
done

echo
echo "time per record (microseconds; records as in the table above: user blocks, file records, logged calls)"
echo
printf '| %-9s | %8s | %8s | %8s | %8s | %8s |\n' case 1/8 1/4 1/2 full spread
printf '|%s|%s|%s|%s|%s|%s|\n' ----------- ---------- ---------- ---------- ---------- ----------
for c in "${scaled_cases[@]}"; do
  per=()
  for k in 8 4 2 1; do
    per+=("$(awk -v t="${scaled_time[$c,$k]}" -v n="${scaled_records[$c,$k]}" 'BEGIN { printf "%.3f", t * 1e6 / n }')")
  done
  spread=$(printf '%s\n' "${per[@]}" | sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.0f%%", (hi / lo - 1) * 100 }')
  printf '| %-9s | %8s | %8s | %8s | %8s | %8s |\n' "$c" "${per[@]}" "$spread"
done

# The same series as the cost of each added record, from one size to the
# next: flat when a run grows linearly, whatever it costs besides (process
# start, the workers, the last flush), which the last column estimates.
echo
echo "time per added record from each size to the next (microseconds), and the rest of a run's time"
echo "(full-size time less its records at the last step's rate)"
echo
printf '| %-9s | %8s | %8s | %8s | %8s | %8s |\n' case 1/8-1/4 1/4-1/2 1/2-full spread rest
printf '|%s|%s|%s|%s|%s|%s|\n' ----------- ---------- ---------- ---------- ---------- ----------
for c in "${scaled_cases[@]}"; do
  steps=()
  for pair in "8 4" "4 2" "2 1"; do
    set -- $pair
    steps+=("$(awk -v a="${scaled_time[$c,$1]}" -v b="${scaled_time[$c,$2]}" -v m="${scaled_records[$c,$1]}" \
      -v n="${scaled_records[$c,$2]}" 'BEGIN { printf "%.3f", (b - a) * 1e6 / (n - m) }')")
  done
  spread=$(printf '%s\n' "${steps[@]}" | sort -n |
    awk 'NR == 1 { lo = $1 } { hi = $1 } END { if (lo > 0) printf "%.0f%%", (hi / lo - 1) * 100; else print "n/a" }')
  rest=$(awk -v t="${scaled_time[$c,1]}" -v n="${scaled_records[$c,1]}" -v r="${steps[2]}" \
    'BEGIN { printf "%.0f ms", (t - n * r / 1e6) * 1000 }')
  printf '| %-9s | %8s | %8s | %8s | %8s | %8s |\n' "$c" "${steps[@]}" "$spread" "$rest"
done
