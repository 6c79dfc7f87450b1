#!/usr/bin/env bash
# One page of the app sheet in a 900 by 600 window at the largest zoom (130 %), in one language
# and theme, checked in the window's pixels where the sheet reports it drew the texts
# (page_look_scenario.sh; screenshot <mode>-<locale>-<theme>-checked.png):
#   diff-details  a difference wider than the page: the selected row of the list, the path and
#                 the old and new values each end with "…", drawn as three dots inside the page
#                 near its edge;
#   json5         strings in either quote drawn in the string colour, keys in either quote in
#                 the key colour, the comment in neither, and the number and literal after the
#                 last string in theirs.
# Usage: page_look_smoke.sh <close_window helper> <artefact dir> <app sheet> <mode> <locale>
#        dark|light <ink_probe helper>
set -euo pipefail
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run not found: smoke test skipped"
  exit 77
fi
. "$(dirname "$0")/fresh_dirs.sh"
close_window="$1"; artefacts="$2"; sheet="$3"; mode="$4"; locale="$5"; theme="$6"; probe="$7"
name="$mode-$locale-$theme"
data="$(fresh_dir data)"
mkdir -p "$data/korvex/Quillnest/config"
printf '{\n  "locale": "%s",\n  "fontScale": 1.3,\n  "theme": "%s"\n}\n' "$locale" "$theme" \
  >"$data/korvex/Quillnest/config/settings.json"
export XDG_DATA_HOME_FOR_SMOKE="$data"
export QN_SMOKE_EXPECT_SIZE=900x600
export QN_SMOKE_ARTEFACTS="$artefacts" QN_LOOK_NAME="$name" QN_LOOK_MODE="$mode"
QN_SMOKE_SCENARIO="$(dirname "$0")/page_look_scenario.sh"
export QN_INK_PROBE="$probe" QN_SMOKE_SCENARIO
"$(dirname "$0")/smoke.sh" "$close_window" "$artefacts" "$name" "Quillnest app sheet" \
  "$sheet" "$mode"
