#!/usr/bin/env bash
# Packages the VS Code extension (editors/vscode) into a .vsix with the vsce
# of its lock file: build/morvid-debug-VERSION.vsix, or the path given.
# Needs node and npm, and the npm registry (or its cache) for npm ci.
# Usage: scripts/package-vscode.sh [OUTPUT.vsix]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
extension="$root/editors/vscode"
version="$(node -p "require('$extension/package.json').version")"
output="${1:-$root/build/morvid-debug-$version.vsix}"
mkdir -p "$(dirname "$output")"
cd "$extension"
npm ci --no-audit --no-fund --loglevel=error
npx --no-install vsce package --no-dependencies --allow-missing-repository --skip-license -o "$output"
