#!/bin/sh
# A long List sequence (the list example's first spectrum under every member's name, MIGRAD and
# HESSE, no pictures by default) run with the member copies and with -m (one file per kind), in
# alternation: the files and bytes each run writes, its time per member and peak memory, and the
# ratios. With KESTOR_DIRECTORIES=1 every member has a directory in dir_sorted.lst (the copies are
# made there too); KESTOR_OPTIONS=-b writes the pictures.
#   bench/list_files_bench.sh [build directory] [members] [threads] [rounds]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
members=${2:-10000}
threads=${3:-3}
rounds=${4:-1}
options=${KESTOR_OPTIONS:--n}
directories=${KESTOR_DIRECTORIES:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/inputs"
cp "$here/examples/list/kestor.ini" "$work/inputs/"
awk -v n="$members" 'BEGIN { print n - 1; for (k = 0; k < n; k++) printf "scan_m%05d_x.dat\n", k }' \
  > "$work/inputs/list.txt"
if [ "$directories" = 1 ]; then
  awk -v n="$members" 'BEGIN { for (k = 0; k < n; k++) printf "%dkeV\n", k + 1 }' > "$work/inputs/dir_sorted.lst"
fi
k=0
while [ $k -lt "$members" ]; do
  ln -s "$here/examples/list/scan_steel_e05.dat" "$work/inputs/$(printf 'scan_m%05d_x.dat' $k)"
  k=$((k + 1))
done
inputs=$(find "$work/inputs" -type f | wc -l)
inputBytes=$(find "$work/inputs" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')

# "<files> <bytes> <seconds> <peak kB> <folders>" of a run (the files, bytes and folders it added) with the extra options $1 in a fresh copy $2.
measure() {
  rm -rf "$work/$2"
  cp -a "$work/inputs" "$work/$2"
  (cd "$work/$2" && echo 7 | QT_QPA_PLATFORM=offscreen /usr/bin/time -f "%e %M" -o ../time.log \
    "$build/kestor" $options $1 -j "$threads" > ../run.log 2>&1) ||
    { echo "kestor $options $1 failed" >&2; tail -5 "$work/run.log" >&2; exit 1; }
  rows=$(($(wc -l < "$work/$2/kestor.csv") - 1))
  [ "$rows" -eq "$members" ] || { echo "$rows members of $members in kestor.csv" >&2; exit 1; }
  files=$(($(find "$work/$2" -type f | wc -l) - inputs))
  folders=$(($(find "$work/$2" -type d | wc -l) - 1))
  bytes=$(find "$work/$2" -type f -printf '%s\n' | awk -v i="$inputBytes" '{ s += $1 } END { print s - i }')
  echo "$files $bytes $(cat "$work/time.log") $folders"
  rm -rf "$work/$2"
}

r=0
while [ $r -lt "$rounds" ]; do
  a=$(measure "" copies)
  b=$(measure -m together)
  echo "$a $b" | awk -v n="$members" -v j="$threads" -v o="$options" -v d="$directories" '{
    printf "list, %d members, %s -j %d%s:\n", n, o, j, d == 1 ? ", member directories" : ""
    printf "  copies: %d files in %d new folders, %.1f MB, %.2f ms per member, peak %.0f MB\n", $1, $5, $2 / 1e6, 1000 * $3 / n, $4 / 1024
    printf "  -m:     %d files in %d new folders, %.1f MB, %.2f ms per member, peak %.0f MB\n", $6, $10, $7 / 1e6, 1000 * $8 / n, $9 / 1024
    printf "  -m against copies: %d files against %d, bytes %.2fx, time per member %.2fx\n", $6, $1, $7 / $2, $8 / $3 }'
  r=$((r + 1))
done
