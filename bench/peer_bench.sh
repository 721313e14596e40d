#!/bin/sh
# The bundled two-spectrum fit (MIGRAD, HESSE) by the program and by an independent numpy + scipy.special +
# Minuit2 implementation of the same model (tools/peer_fit.py), run in alternation, five rounds; medians.
#   whole run: the program's batch run (reading, fit, curves, pictures; and with -n, no pictures, as
#              the peer makes none) against the peer's process
#   fit alone: MIGRAD + HESSE inside the process on one thread (build/example_fit_bench), against the
#              peer's MIGRAD + HESSE as it times them
#   bench/peer_bench.sh [build directory] [rounds]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
rounds=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/fit"
cp "$here/examples/two-spectra/spectrum-a.dat" "$here/examples/two-spectra/spectrum-b.dat" "$work/fit/"
sed '/^#commands/,$d' "$here/examples/two-spectra/kestor.ini" > "$work/fit/kestor.ini"
printf '#commands\nMIGRAD\nHESSE\n' >> "$work/fit/kestor.ini"

now() { date +%s.%N; }
# Seconds of one run of the command in directory $1.
timed() {
  dir=$1; shift
  start=$(now)
  (cd "$dir" && QT_QPA_PLATFORM=offscreen "$@" > run.log 2>&1) || { echo "failed: $*" >&2; tail "$dir/run.log" >&2; exit 1; }
  end=$(now)
  echo "$end - $start" | bc -l
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

python=/usr/bin/python3
: > "$work/times"
i=0
while [ $i -lt "$rounds" ]; do
  echo "ours_all $(timed "$work/fit" "$build/kestor" -b)" >> "$work/times"
  echo "ours_one $(timed "$work/fit" "$build/kestor" -b -j 1)" >> "$work/times"
  echo "ours_nopic $(timed "$work/fit" "$build/kestor" -n)" >> "$work/times"
  # Milliseconds of MIGRAD and of HESSE, each the mean of the benchmark's own repetitions.
  "$build/example_fit_bench" --benchmark_filter='BM_Migrad|BM_Hesse' --benchmark_format=csv 2>/dev/null |
    awk -F, '/^"BM_(Migrad|Hesse)/ { sum += $3 } END { print "ours_fit", sum / 1000 }' >> "$work/times"
  echo "peer_all $(timed "$work/fit" "$python" "$here/tools/peer_fit.py" .)" >> "$work/times"
  echo "peer_fit $(awk '/^fit seconds/ { print $3 }' "$work/fit/run.log")" >> "$work/times"
  i=$((i + 1))
done
m() { awk -v k="$1" '$1 == k { print $2 }' "$work/times" | median; }
ours_all=$(m ours_all); ours_one=$(m ours_one); ours_fit=$(m ours_fit); ours_nopic=$(m ours_nopic)
peer_all=$(m peer_all); peer_fit=$(m peer_fit)
awk -v oa="$ours_all" -v oo="$ours_one" -v of="$ours_fit" -v on="$ours_nopic" -v pa="$peer_all" -v pf="$peer_fit" \
    -v r="$rounds" -v cores="$(nproc)" 'BEGIN {
  printf "two-spectrum fit (2 x 921 channels, 8 free, MIGRAD + HESSE), medians of %d rounds, %d cores\n", r, cores
  printf "  whole run:  peer %.3f s; kestor every core %.3f s (%.1fx), -j 1 %.3f s (%.1fx)\n", pa, oa, pa / oa, oo, pa / oo
  printf "  whole run without pictures (-n):  kestor every core %.3f s (%.1fx)\n", on, pa / on
  printf "  fit alone:  peer %.3f s; kestor in the process, one thread %.4f s (%.1fx)\n", pf, of, pf / of
}'
