#!/usr/bin/env bash
# The steps of integrity_smoke.sh inside the running window (see there).
# Usage: integrity_scenario.sh <window id> <program>; QN_SMOKE_FILES and QN_SMOKE_ARTEFACTS set.
set -euo pipefail
window="$1"; program="$2"
docs="$QN_SMOKE_FILES"; artefacts="$QN_SMOKE_ARTEFACTS"
pid="$(xdotool getwindowpid "$window" 2>/dev/null || pgrep -n -f "$program" || true)"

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
eval "$(xdotool getwindowgeometry --shell "$window")"
# Into the input editor (the left pane), on its only line right of the text.
xdotool mousemove --window "$window" "${EDIT_X:-400}" "${EDIT_Y:-166}"
sleep 0.3
xdotool click 1
sleep 0.5
xdotool key --clearmodifiers ctrl+End
sleep 0.3
xdotool type --delay 100 ' '
sleep 0.3
# A pointer move brings the frames that take the keys in.
xdotool mousemove --window "$window" 460 310
sleep 0.5
xdotool key --clearmodifiers ctrl+s
wait_for "[ \"\$(cat '$docs/edit.json')\" != '{\"a\":1}' ]"
sleep 0.3
import -window root "$artefacts/integrity-saved.png"
saved="$(cat "$docs/edit.json")"
[ "$saved" = '{"a":1} ' ] || { echo "integrity: saved [$saved] instead of the edited text"; exit 1; }
echo "integrity: the edited text was saved; screenshot $artefacts/integrity-saved.png"

# A 24 MiB result on the clipboard, read back whole by another program.
timeout 10 "$program" "$docs/big.json" >"$artefacts/integrity-second.log" 2>&1
xdotool mousemove --window "$window" 300 300
xdotool mousemove --window "$window" 320 310
sleep 2
focus
xdotool key --clearmodifiers shift+alt+m
copied=""
for _ in $(seq 1 60); do
  sleep 1
  focus
  xdotool key --clearmodifiers ctrl+shift+c
  sleep 0.5
  if timeout 60 xclip -o -selection clipboard -target UTF8_STRING >"$artefacts/integrity-clip.json" 2>/dev/null &&
     cmp -s "$artefacts/integrity-clip.json" "$docs/big.json"; then
    copied=yes; break
  fi
done
import -window root "$artefacts/integrity-copied.png"
[ -n "$copied" ] || { echo "integrity: the clipboard did not give back the 24 MiB result"; ls -l "$artefacts/integrity-clip.json" "$docs/big.json"; exit 1; }
echo "integrity: $(stat -c %s "$artefacts/integrity-clip.json") bytes read back from the clipboard"
[ -z "$pid" ] || kill -0 "$pid" || { echo "integrity: the program ended"; exit 1; }
# Read once more: the owner serves every request, not only the first.
timeout 60 xclip -o -selection clipboard | cmp -s - "$docs/big.json" || {
  echo "integrity: a second read differs"; exit 1; }
echo "integrity: screenshot $artefacts/integrity-copied.png"
