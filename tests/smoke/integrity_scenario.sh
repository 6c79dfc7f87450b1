#!/usr/bin/env bash
# The steps of integrity_smoke.sh inside the running window (see there).
# Usage: integrity_scenario.sh <window id> <program>; QN_SMOKE_FILES and QN_SMOKE_ARTEFACTS set.
set -euo pipefail
window="$1"
docs="$QN_SMOKE_FILES"; artefacts="$QN_SMOKE_ARTEFACTS"
# Waits up to 30 s for a condition.
wait_for() {
  for _ in $(seq 1 300); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  echo "integrity: timed out waiting for: $1"; return 1
}
focus() { xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"; }

# Format, then edit, then Ctrl+S: the file holds the edited text, not the older formatted one.
focus
xdotool key --clearmodifiers shift+alt+f
sleep 1.5
# Into the input editor (the left pane), on its only line right of the text.
xdotool mousemove --window "$window" "${EDIT_X:-400}" "${EDIT_Y:-122}"
sleep 0.3
xdotool click 1
sleep 0.5
xdotool key --clearmodifiers ctrl+End
sleep 0.3
xdotool type --delay 0 ' '
sleep 0.5
xdotool key --clearmodifiers ctrl+s
wait_for "[ \"\$(cat '$docs/edit.json')\" != '{\"a\":1}' ]"
sleep 0.3
import -window root "$artefacts/integrity-saved.png"
saved="$(cat "$docs/edit.json")"
[ "$saved" = '{"a":1} ' ] || { echo "integrity: saved [$saved] instead of the edited text"; exit 1; }
echo "integrity: the edited text was saved; screenshot $artefacts/integrity-saved.png"
