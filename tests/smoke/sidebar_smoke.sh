#!/usr/bin/env bash
# The sidebar, the tab strip and the status bar in a real window: a document with a trailing
# comma at line 3 and a second, modified tab. At 1280 points wide the sidebar shows its four
# groups; at 899 the top bar's tool picker stands in for it; with "f11" the scenario presses F11
# and takes a further screenshot (<name>-focus.png) of focus mode with its button in the status
# bar. Usage: sidebar_smoke.sh <close_window helper> <artefact dir> <sheet> <width> [f11]
set -euo pipefail
if [ -n "${QN_SIDEBAR_SCENARIO:-}" ]; then
  # Inside smoke.sh, with the window up: <window id> <program>.
  window="$1"
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  xdotool key --clearmodifiers F11
  xdotool mousemove --window "$window" 400 300
  sleep 1
  import -window root "$QN_SIDEBAR_ARTEFACTS/$QN_SIDEBAR_NAME-focus.png"
  echo "$QN_SIDEBAR_NAME: screenshot $QN_SIDEBAR_ARTEFACTS/$QN_SIDEBAR_NAME-focus.png"
  exit 0
fi
. "$(dirname "$0")/fresh_dirs.sh"
close_window="$1"; artefacts="$2"; sheet="$3"; width="$4"; mode="${5:-}"
name="sidebar-$width${mode:+-$mode}"
data="$(fresh_dir data)"
mkdir -p "$data/korvex/Quillnest/config" "$artefacts"
printf '{\n  "locale": "en-US",\n  "theme": "light"\n}\n' >"$data/korvex/Quillnest/config/settings.json"
docs="$(fresh_dir docs)"
printf '[\n1,\n[1, 2,],\n]\n' >"$docs/$name-trailing.json"
export XDG_DATA_HOME_FOR_SMOKE="$data"
if [ "$mode" = f11 ]; then
  export QN_SIDEBAR_SCENARIO=1 QN_SIDEBAR_ARTEFACTS="$artefacts" QN_SIDEBAR_NAME="$name"
  export QN_SMOKE_SCENARIO="$0"
fi
exec "$(dirname "$0")/smoke.sh" "$close_window" "$artefacts" "$name" "Quillnest sidebar sheet" \
  "$sheet" "$docs/$name-trailing.json" "$width"
