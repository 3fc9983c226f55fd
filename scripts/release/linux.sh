#!/usr/bin/env bash
# Builds the Linux release (preset linux-release: optimised, no sanitizers,
# no tests) and writes into OUT:
#   morvid_VERSION-1_ARCH.deb        the Debian package (cpack)
#   morvid-VERSION-linux-ARCH.tar.gz the same installation as a file tree
#                                    (usr/..., etc/morvid/...), for `tar -C /`
# Usage: scripts/release/linux.sh OUT   (JOBS=N sets the build's parallelism, default 2)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="$(mkdir -p "$1" && cd "$1" && pwd)"
cd "$root"   # the presets are read from here
build="$root/build/linux-release"
"$root/scripts/install-deps.sh" native
cmake --preset linux-release -S "$root" >/dev/null
cmake --build --preset linux-release -j"${JOBS:-2}"   # only what the package holds
rm -rf "$build/package"
(cd "$build" && cpack -G DEB -B "$build/package" >/dev/null)
deb="$(ls "$build/package"/morvid_*.deb)"
cp "$deb" "$out/"

# The tar.gz: the package's own file tree, so both hold the same files.
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
version="$(dpkg-deb -f "$deb" Version)"
arch="$(dpkg-deb -f "$deb" Architecture)"
tarball="$out/morvid-${version%-*}-linux-$arch.tar.gz"
tar -C "$tree" --owner=0 --group=0 --numeric-owner --sort=name -czf "$tarball" etc usr
ls -l "$out/$(basename "$deb")" "$tarball"
