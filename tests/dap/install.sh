#!/usr/bin/env bash
# Installs the debug adapter test client and mocha from the committed lock
# file into tests/dap/node_modules (needs node and npm; the npm registry or
# its cache).
set -euo pipefail
cd "$(dirname "$0")"
npm ci --no-audit --no-fund --loglevel=error
