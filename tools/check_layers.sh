#!/bin/sh
# Fails when a folder of src/ includes a folder above it. Layers, lowest first; folders on one
# layer do not include each other.
#   0 threads   1 state minuit graphics   2 input   3 fit   4 model   5 output   6 plot   7 app
src="${1:-$(dirname "$0")/../src}"
rank() {
  case "$1" in
    threads) echo 0 ;;
    state | minuit | graphics) echo 1 ;;
    input) echo 2 ;;
    fit) echo 3 ;;
    model) echo 4 ;;
    output) echo 5 ;;
    plot) echo 6 ;;
    app) echo 7 ;;
    *) echo unknown ;;
  esac
}
status=0
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  own=$(rank "$folder")
  if [ "$own" = unknown ]; then
    echo "src/$folder: folder has no layer" >&2
    status=1
    continue
  fi
  for file in "$dir"*; do
    grep -o '^#include "[a-z_]*/' "$file" | sed 's|#include "||; s|/||' | sort -u | while read -r used; do
      [ "$used" = "$folder" ] && continue
      other=$(rank "$used")
      if [ "$other" = unknown ] || [ "$other" -ge "$own" ]; then
        echo "src/$folder/$(basename "$file") includes $used/, which is not below $folder" >&2
        echo bad
      fi
    done | grep -q bad && status=1
  done
done
exit $status
