#!/bin/sh
# Fails when a folder of src/ includes a folder above it. Layers, lowest first; folders on one
# layer do not include each other.
#   0 state minuit graphics   1 input   2 fit   3 model   4 output   5 plot   6 app
src="${1:-$(dirname "$0")/../src}"
rank() {
  case "$1" in
    state | minuit | graphics) echo 0 ;;
    input) echo 1 ;;
    fit) echo 2 ;;
    model) echo 3 ;;
    output) echo 4 ;;
    plot) echo 5 ;;
    app) echo 6 ;;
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
