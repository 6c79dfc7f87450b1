#!/usr/bin/env bash
# Unpacks Debian's imgui source package (upstream 1.86) into $1, once.
# Needs a deb-src entry and an apt index that knows it (scripts/setup does both).
set -euo pipefail
dest="$1"
# 1.86's OpenGL loader lists 54 functions but sizes its pointer array for 53; loading writes
# past the array. Size the array for all of them (idempotent, also for a cached tree).
fix_loader() {
  sed -i 's/GL3WglProc ptr\[53\];/GL3WglProc ptr[54];/' "$1/backends/imgui_impl_opengl3_loader.h"
}
if [ -f "$dest/imgui.cpp" ] && grep -q '#define IMGUI_VERSION *"1.86"' "$dest/imgui.h"; then
  fix_loader "$dest"
  exit 0
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
if ! apt-get source --download-only imgui >apt.log 2>&1; then
  cat apt.log >&2
  echo "fetch-imgui: 'apt-get source imgui' failed; run scripts/setup (adds deb-src, apt-get update)" >&2
  exit 1
fi
dpkg-source --no-check -x imgui_*.dsc unpacked >/dev/null
if ! grep -q '#define IMGUI_VERSION *"1.86"' unpacked/imgui.h; then
  echo "fetch-imgui: the source package is not Dear ImGui 1.86" >&2
  exit 1
fi
fix_loader unpacked
rm -rf "$dest"
mkdir -p "$(dirname "$dest")"
mv unpacked "$dest"
