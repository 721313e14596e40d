#!/bin/sh
# cmake --install puts the program, its picture library and the manual page where the installed
# program finds them: installed, it fits an example with the installed library and writes its
# pictures; the manual page names every option of the usage text and renders without a warning.
set -eu
build=$1
source=$2
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
program="$prefix/bin/kestor"
manual="$prefix/share/man/man1/kestor.1"
test -x "$program" || { echo "no program at $program"; exit 1; }
test -f "$manual" || { echo "no manual page at $manual"; exit 1; }

cp -r "$source/examples/two-spectra/." "$work/"
cd "$work"
# The dynamic loader names every library it opens: the picture library must be the installed one.
QT_QPA_PLATFORM=offscreen LD_DEBUG=files "$program" -b > console.txt 2> loader.txt
loaded=$(sed -n 's/.*calling init: \(.*libkestor_pictures\.so\)$/\1/p' loader.txt | head -n 1)
case "$loaded" in
  "$prefix"/*) ;;
  *) echo "the installed program loaded '$loaded', not the installed picture library"; exit 1 ;;
esac
test -s kestor.cfit-1.png || { echo "no picture written"; exit 1; }

for option in $("$program" --help | sed -n 's/^  \(-[a-z0-9]*\).*/\1/p'); do
  escaped=$(printf '%s' "$option" | sed 's/-/\\\\-/g')
  grep -q -- "$escaped" "$manual" || { echo "the manual page does not name $option"; exit 1; }
done
if command -v groff > /dev/null; then
  warnings=$(groff -man -Tutf8 -ww -z "$manual" 2>&1)
  test -z "$warnings" || { echo "groff: $warnings"; exit 1; }
fi
echo "installed program, library and manual page in order"
