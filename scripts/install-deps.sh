#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
# Usage: scripts/install-deps.sh [all|native]   (run as root, or with sudo available)
set -euo pipefail

want=(cmake ninja-build g++ libgtest-dev googletest libbenchmark-dev clang-14 libclang-rt-14-dev
      sdcc sdcc-ucsim libcli11-dev nlohmann-json3-dev jq
      libedit-dev   # line editing and history at the morvid debug prompt
      dpkg-dev file lintian help2man zsh)  # the Debian package: build (file: cpack finds the ELF files), check, manual page, completion test
if [[ "${1:-all}" == "all" ]]; then
  want+=(g++-multilib g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-i686
         qemu-user wine64 fonts-wine
         xvfb xauth imagemagick  # these three: docs/dialog-picture.sh
         nsis zip unzip)  # the Windows installer and the command-line zips
fi

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
