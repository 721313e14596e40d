#!/bin/sh
# A 20-member sessions sequence (one spectrum of 1024 channels per member, MIGRAD and HESSE each)
# on one thread and on eight, run in alternation, three rounds: the wall times (medians), the time
# per member and the ratio; the two runs' files are compared as well.
#   bench/sequence_bench.sh [build directory] [threads]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
threads=${2:-8}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
members=20
mkdir "$work/spectra"
for k in $(seq 0 $((members - 1))); do
  "$build/kestor-generate" "$here/examples/sessions/truth.ini" --counts 1000000 --seed $((k + 100)) \
    --out "$work/spectra" > /dev/null
  mv "$work/spectra/session.dat" "$work/spectra/run$k.dat"
done
cp "$here/examples/sessions/kestor.ini" "$work/spectra/"

now() { date +%s.%N; }
# Seconds of a run with -j $1 in a fresh copy named $2.
timed() {
  rm -rf "$work/$2"
  cp -r "$work/spectra" "$work/$2"
  start=$(now)
  (cd "$work/$2" && QT_QPA_PLATFORM=offscreen "$build/kestor" -b -j "$1" > run.log 2>&1) ||
    { echo "kestor -j $1 failed" >&2; tail "$work/$2/run.log" >&2; exit 1; }
  end=$(now)
  echo "$end - $start" | bc -l
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[(NR + 1) / 2] }'; }

: > "$work/one.times"; : > "$work/many.times"
for round in 1 2 3; do
  timed 1 one >> "$work/one.times"
  timed "$threads" many >> "$work/many.times"
done
same=yes
for f in kestor.res kestor.cnt kestor.seq kestor.p1 kestor.json kestor.csv kestor.cfit-1.png kestor.RF-1.png kestor.cres-1.png; do
  cmp -s "$work/one/$f" "$work/many/$f" || same="no ($f differs)"
done
one=$(median < "$work/one.times"); many=$(median < "$work/many.times")
lines=$(wc -l < "$work/one/kestor.seq")
awk -v a="$one" -v b="$many" -v n="$lines" -v j="$threads" -v same="$same" 'BEGIN {
  printf "sessions sequence of %d members: -j 1 %.2f s (%.3f s per member), -j %d %.2f s (%.3f s per member): %.1fx\n",
         n, a, a / n, j, b, b / n, a / b
  printf "the same files: %s\n", same }'
