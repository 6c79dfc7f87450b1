#!/usr/bin/env bash
# The Diff page in a 900 by 600 window at the largest zoom (130 %), in one language and theme,
# with the left document's find and replace bar open (diff-<locale>.png): a click in the lowest
# part of the right field and keys typed at once put the text in it (diff-<locale>-typed.png,
# and the text the sheet reports).
# Usage: diff_smoke.sh <close_window helper> <artefact dir> <app sheet> <locale> dark|light
set -euo pipefail
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run not found: smoke test skipped"
  exit 77
fi
. "$(dirname "$0")/fresh_dirs.sh"
close_window="$1"; artefacts="$2"; sheet="$3"; locale="$4"; theme="$5"
name="diff-$locale"
data="$(fresh_dir data)"
mkdir -p "$data/korvex/Quillnest/config"
printf '{\n  "locale": "%s",\n  "fontScale": 1.3,\n  "theme": "%s"\n}\n' "$locale" "$theme" \
  >"$data/korvex/Quillnest/config/settings.json"
export XDG_DATA_HOME_FOR_SMOKE="$data" QN_SMOKE_ARTEFACTS="$artefacts" QN_DIFF_NAME="$name"
export QN_SMOKE_EXPECT_SIZE=900x600
export QN_SMOKE_SCENARIO="$(dirname "$0")/diff_scenario.sh"
"$(dirname "$0")/smoke.sh" "$close_window" "$artefacts" "$name" "Quillnest app sheet" \
  "$sheet" diff
