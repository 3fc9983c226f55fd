#!/bin/sh
# Rebuilds the .ihx images of the differential test programs with sdcc.
# Usage: tests/differential/programs/rebuild.sh   (needs the sdcc package)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for src in "$here"/*.c; do
  name=$(basename "$src" .c)
  sdcc -mmcs51 -o "$work/$name.ihx" "$src"
  cp "$work/$name.ihx" "$here/$name.ihx"
  echo "built $name.ihx"
done
