#!/bin/sh
# Peak memory (resident set, from /usr/bin/time -v) of runs over many spectra of 1024 channels: a
# preview run and a fit of 100 and of 1000 spectra, the memory each further spectrum costs, and the
# 1000-spectrum runs as a share of 1 GB.
#   bench/memory_bench.sh [build directory] [threads]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
threads=${2:-8}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The control file of n spectra; as truth, the start values are the true ones.
control() {
  n=$1 bcg=$2 t0=$3
  echo "#$n spectra of one sample"
  echo "$n,0"
  i=0; while [ $i -lt "$n" ]; do echo "s$i.dat"; i=$((i + 1)); done
  echo 1024
  i=0; while [ $i -lt "$n" ]; do echo "30,950"; i=$((i + 1)); done
  cat <<END
#calibration (ns)
0.02500000
#parameters
#bcg
1 bcg $bcg 1.0 0 0 1
3 T0 $t0 0.1 0 0 1
#RF
3
1
5 RFmu1 0.0 0.0 0 0 1
6 RFw1 0.250 0.005 0.1 0.5 1
#inverse spectrum
7 I_inv 0.0 0.0 0 0 1
#source
1,0
8 Is 8.0 0.0 0 0 1
9 taus1 0.385 0.0 0 0 1
#sample
0
2,0
10 tau1 0.150 0.005 0.05 0.5 1
11 I1 70.0 1.0 0 100 1
12 tau2 0.400 0.01 0.2 1.0 1
#commands
MIGRAD
END
}

# Peak resident set in MB of kestor with the given arguments, in directory $1.
peak() {
  dir=$1; shift
  (cd "$dir" && QT_QPA_PLATFORM=offscreen /usr/bin/time -v "$build/kestor" -b -j "$threads" "$@" \
     > run.log 2> time.log) || { echo "kestor failed in $dir" >&2; tail -5 "$dir/time.log" >&2; exit 1; }
  awk -F: '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$dir/time.log"
}

for n in 100 1000; do
  mkdir -p "$work/$n"
  control $n 20 200 > "$work/$n/truth.ini"
  control $n -20 -1 > "$work/$n/kestor.ini"
  (cd "$work/$n" && "$build/kestor-generate" truth.ini --counts 200000 > /dev/null)
done
p100=$(peak "$work/100" -1); p1000=$(peak "$work/1000" -1)
f100=$(peak "$work/100"); f1000=$(peak "$work/1000")
awk -v p1="$p100" -v p2="$p1000" -v f1="$f100" -v f2="$f1000" -v j="$threads" 'BEGIN {
  printf "peak resident memory, spectra of 1024 channels, -j %d\n", j
  printf "  preview: 100 spectra %7.1f MB, 1000 spectra %7.1f MB, %.3f MB per further spectrum, %.2f of 1 GB\n",
         p1, p2, (p2 - p1) / 900, p2 / 1024
  printf "  fit:     100 spectra %7.1f MB, 1000 spectra %7.1f MB, %.3f MB per further spectrum, %.2f of 1 GB\n",
         f1, f2, (f2 - f1) / 900, f2 / 1024 }'
