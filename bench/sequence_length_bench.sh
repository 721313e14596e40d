#!/bin/sh
# A short and a long sessions sequence (the sessions example's first spectrum under every member's
# name; MIGRAD and HESSE; no pictures, -n) by the same program: wall time per member and peak
# resident memory of each, and the ratio of the times per member. Growing files make a member cost
# what it writes; rewriting them whole made the long run's members dearer by the members before.
#   bench/sequence_length_bench.sh [build directory] [short members] [long members] [threads] [program]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
short=${2:-200}
long=${3:-10000}
threads=${4:-6}
program=${5:-$build/kestor}
options=${KESTOR_OPTIONS:--n}  # another program without -n: KESTOR_OPTIONS=-b
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seconds and peak MB of a sessions run of $1 members.
measure() {
  dir="$work/$1"
  mkdir -p "$dir"
  cp "$here/examples/sessions/kestor.ini" "$dir/"
  k=0
  while [ $k -lt "$1" ]; do ln -s "$here/examples/sessions/run0.dat" "$dir/run$k.dat"; k=$((k + 1)); done
  (cd "$dir" && /usr/bin/time -f "%e %M" -o time.log "$program" $options -j "$threads" > run.log 2>&1) ||
    { echo "kestor failed in $dir" >&2; tail -5 "$dir/run.log" >&2; exit 1; }
  members=$(($(wc -l < "$dir/kestor.csv") - 1))
  [ "$members" -eq "$1" ] || { echo "$members members of $1 in kestor.csv" >&2; exit 1; }
  cat "$dir/time.log"
}
set -- "$short" "$long"
a=$(measure "$short"); b=$(measure "$long")
echo "$a $b" | awk -v s="$short" -v l="$long" -v j="$threads" -v o="$options" '{
  printf "sessions, %s -j %d: %d members %.2f s (%.2f ms per member, peak %.0f MB); %d members %.2f s (%.2f ms per member, peak %.0f MB); per member %.2fx\n",
         o, j, s, $1, 1000 * $1 / s, $2 / 1024, l, $3, 1000 * $3 / l, $4 / 1024, ($3 / l) / ($1 / s) }'
