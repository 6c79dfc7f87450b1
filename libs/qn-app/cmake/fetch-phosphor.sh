#!/usr/bin/env bash
# Fetches the Phosphor icon font (Regular) from the npm package @phosphor-icons/web into $1
# (a .ttf path), once. The font is compiled into the program, so the package is pinned to one
# version and its tarball must carry the registry's sha512 integrity recorded here; a font
# already in place is kept only when it is the one that tarball holds.
set -euo pipefail
dest="$1"
here="$(cd "$(dirname "$0")" && pwd)"

PACKAGE='@phosphor-icons/web'
VERSION='2.1.2'
# `npm view @phosphor-icons/web@2.1.2 dist.integrity`
INTEGRITY='sha512-rPAR9o/bEcp4Cw4DEeZHXf+nlGCMNGkNDRizYHM47NLxz9vvEHp/Tt6FMK1NcWadzw/pFDPnRBGi/ofRya958A=='
# sha256 of package/src/regular/Phosphor.ttf inside that tarball.
FONT_SHA256='06b91e022b7ee899a63efced879392a74f0bacbda54e4467e9f663220d173a10'

font_is_pinned() {
  [ -s "$1" ] && [ "$(sha256sum "$1" | cut -d' ' -f1)" = "$FONT_SHA256" ]
}

if font_is_pinned "$dest"; then
  exit 0
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
if ! npm pack "$PACKAGE@$VERSION" --silent >npm.log 2>&1; then
  cat npm.log >&2
  echo "fetch-phosphor: 'npm pack $PACKAGE@$VERSION' failed" >&2
  exit 1
fi
tarball="phosphor-icons-web-$VERSION.tgz"
if ! "$here/verify-integrity.sh" "$tarball" "$INTEGRITY"; then
  echo "fetch-phosphor: refusing $PACKAGE@$VERSION: the downloaded package is not the pinned one" >&2
  exit 1
fi
tar -xzf "$tarball" package/src/regular/Phosphor.ttf
if ! font_is_pinned package/src/regular/Phosphor.ttf; then
  echo "fetch-phosphor: Phosphor.ttf in $PACKAGE@$VERSION is not the expected font (sha256 $FONT_SHA256)" >&2
  exit 1
fi
mkdir -p "$(dirname "$dest")"
mv package/src/regular/Phosphor.ttf "$dest"
