#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
# Usage: scripts/install-deps.sh [all|native]   (run as root, or with sudo available)
set -euo pipefail

want=(cmake ninja-build g++ libgtest-dev googletest libbenchmark-dev clang-14 libclang-rt-14-dev
      sdcc sdcc-ucsim libcli11-dev nlohmann-json3-dev jq
      python3  # test clients and checks in tests/cli and tests/dap
      procps  # pgrep: the processes --all leaves, in tests/cli and soak/processes
      libedit-dev   # line editing and history at the morvid debug prompt
      dpkg-dev file lintian help2man zsh)  # the Debian package: build (file: cpack finds the ELF files), check, manual page, completion test
# The debug adapter's client tests run on Node.js; one installed otherwise
# (a newer release from elsewhere) is used as it is.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  want+=(nodejs npm)
fi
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
# The debug adapter test client and mocha, from tests/dap/package-lock.json.
# Kept while the lock file has not changed; a failure (no registry) leaves
# the test to say so.
install_node_packages() {
  local dap
  dap="$(cd "$(dirname "$0")/.." && pwd)/tests/dap"
  command -v npm >/dev/null 2>&1 || return 0
  if [[ -f "$dap/node_modules/.package-lock.json" && ! "$dap/package-lock.json" -nt "$dap/node_modules/.package-lock.json" ]]; then
    return 0
  fi
  "$dap/install.sh" || echo "warning: the debug adapter test packages were not installed (tests/dap/install.sh)" >&2
}
if ((${#missing[@]} == 0)); then
  install_node_packages
  exit 0
fi
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
install_node_packages
