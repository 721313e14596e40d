#!/bin/sh
# Wall time of a 20-member sessions sequence (one spectrum of 1024 channels per member, MIGRAD and
# HESSE each) and the time per member.
#   bench/sequence_bench.sh [build directory]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
members=20
for k in $(seq 0 $((members - 1))); do
  "$build/kestor-generate" "$here/examples/sessions/truth.ini" --counts 1000000 --seed $((k + 100)) --out "$work"
  mv "$work/session.dat" "$work/run$k.dat"
done
cp "$here/examples/sessions/kestor.ini" "$work/"
cd "$work"
start=$(date +%s.%N)
QT_QPA_PLATFORM=offscreen "$build/kestor" -b > run.log 2>&1 || true
end=$(date +%s.%N)
lines=$(wc -l < kestor.seq)
awk -v s="$start" -v e="$end" -v n="$lines" 'BEGIN {
  printf "sessions sequence: %d members fitted in %.2f s, %.3f s per member\n", n, e - s, (e - s) / n }'
