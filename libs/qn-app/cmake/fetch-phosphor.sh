#!/usr/bin/env bash
# Fetches the Phosphor icon font (Regular) from the npm package @phosphor-icons/web 2.1.x
# into $1 (a .ttf path), once.
set -euo pipefail
dest="$1"
if [ -s "$dest" ]; then
  exit 0
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
if ! npm pack '@phosphor-icons/web@~2.1' --silent >npm.log 2>&1; then
  cat npm.log >&2
  echo "fetch-phosphor: 'npm pack @phosphor-icons/web@2.1' failed" >&2
  exit 1
fi
tar -xzf phosphor-icons-web-2.1.*.tgz package/src/regular/Phosphor.ttf
mkdir -p "$(dirname "$dest")"
mv package/src/regular/Phosphor.ttf "$dest"
