#!/usr/bin/env bash
# One page of the app sheet in a 900 by 600 window at the largest zoom (130 %), in one language
# and theme, for a look at it (<mode>-<locale>-<theme>.png): diff-details (a difference wider
# than the page, cut with "…" at the page's edge) or json5 (strings in either quote coloured as
# strings).
# Usage: page_look_smoke.sh <close_window helper> <artefact dir> <app sheet> <mode> <locale>
#        dark|light
set -euo pipefail
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run not found: smoke test skipped"
  exit 77
fi
. "$(dirname "$0")/fresh_dirs.sh"
close_window="$1"; artefacts="$2"; sheet="$3"; mode="$4"; locale="$5"; theme="$6"
name="$mode-$locale-$theme"
data="$(fresh_dir data)"
mkdir -p "$data/korvex/Quillnest/config"
printf '{\n  "locale": "%s",\n  "fontScale": 1.3,\n  "theme": "%s"\n}\n' "$locale" "$theme" \
  >"$data/korvex/Quillnest/config/settings.json"
export XDG_DATA_HOME_FOR_SMOKE="$data"
export QN_SMOKE_EXPECT_SIZE=900x600
"$(dirname "$0")/smoke.sh" "$close_window" "$artefacts" "$name" "Quillnest app sheet" \
  "$sheet" "$mode"
