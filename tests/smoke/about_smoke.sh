#!/usr/bin/env bash
# The About window over the start page in a 900 by 600 window at the largest zoom, in one
# language (about-<locale>.png): its help wraps Chinese text between characters and keeps
# punctuation off the line starts; English punctuation comes from the Latin font.
# Usage: about_smoke.sh <close_window helper> <artefact dir> <app sheet> <locale>
set -euo pipefail
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run not found: smoke test skipped"
  exit 77
fi
. "$(dirname "$0")/fresh_dirs.sh"
close_window="$1"; artefacts="$2"; sheet="$3"; locale="$4"
data="$(fresh_dir data)"
mkdir -p "$data/korvex/Quillnest/config"
printf '{\n  "locale": "%s",\n  "fontScale": 1.3,\n  "theme": "light"\n}\n' "$locale" \
  >"$data/korvex/Quillnest/config/settings.json"
export XDG_DATA_HOME_FOR_SMOKE="$data"
"$(dirname "$0")/smoke.sh" "$close_window" "$artefacts" "about-$locale" "Quillnest app sheet" \
  "$sheet" about
