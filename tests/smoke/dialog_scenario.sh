#!/usr/bin/env bash
# The steps of dialog_smoke.sh inside the running window (see there). The point clicked is in
# the editor of the English Parse page of a 1200 by 800 window, right of its only line.
# Usage: dialog_scenario.sh <window id> <program>; QN_SMOKE_ARTEFACTS and QN_SMOKE_DIALOG_WORK
# set.
set -euo pipefail
window="$1"
artefacts="$QN_SMOKE_ARTEFACTS"; work="$QN_SMOKE_DIALOG_WORK"
LINE_END_X=600; LINE_Y=122
SUCCESS_LIGHT="rgb(43,164,113)" # the text of a Success toast in the light theme

fail() { echo "dialog: $1"; exit 1; }
wait_for() {
  for _ in $(seq 1 200); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for: $1"
}
shot() {
  import -window root "$artefacts/$1.png"
  echo "dialog: screenshot $artefacts/$1.png"
}
# Pixels near the colour (the text is smoothed) in the window's bottom-right corner, where
# toasts show; a toast's text gives some hundreds, the page there none.
toast_pixels() {
  import -window "$window" "$artefacts/dialog-corner.png"
  convert "$artefacts/dialog-corner.png" -gravity SouthEast -crop 460x160+0+0 +repage -fuzz 12% \
    -fill black +opaque "$1" -fill white -opaque "$1" -format '%[fx:int(mean*w*h)]' info:
}
dialogs_shown() { grep -c -- '--file-selection' "$work/zenity.log" 2>/dev/null || true; }

xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.5

# Save As, the dialog open for 4 s: the toast shows when it closes and stays its full time.
printf '%s\n' "$work/docs/saved.json" >"$work/answer"
xdotool key --clearmodifiers ctrl+shift+s
wait_for "[ -s '$work/docs/saved.json' ]"
saved_at="$(date +%s%N)"
sleep 0.3
[ "$(toast_pixels "$SUCCESS_LIGHT")" -gt 100 ] || fail "no Success toast after the slow Save As"
shot dialog-saved
# 1.5 s after the save: a toast aged from the frame that opened the dialog was gone long ago.
sleep "$(awk -v now="$(date +%s%N)" -v at="$saved_at" 'BEGIN { w = 1.5 - (now - at) / 1e9; print (w > 0 ? w : 0) }')"
[ "$(toast_pixels "$SUCCESS_LIGHT")" -gt 100 ] || fail "the Success toast went before its time"
echo "dialog: the toast still shows $(( ($(date +%s%N) - saved_at) / 1000000 )) ms after the save"
shot dialog-saved-later
[ "$(cat "$work/docs/saved.json")" = '{"a": 1}' ] || fail "saved.json holds the wrong text"

# The Open dialog held open: typing and Ctrl+T over the window, the keyboard in the document.
xdotool mousemove --window "$window" "$LINE_END_X" "$LINE_Y" click 1
sleep 0.5
touch "$work/hold"
xdotool key --clearmodifiers ctrl+o
wait_for "[ \"\$(dialogs_shown)\" -ge 2 ]"
sleep 0.5
xdotool type --delay 50 xyz
xdotool key --clearmodifiers ctrl+t
# Under load the X server may hand typed events to the window a good while after xdotool
# returns: they must have arrived before the dialog closes to count as typed during it.
sleep 2.5
touch "$work/release"
sleep 1.5
rm -f "$work/hold" "$work/release"
shot dialog-no-replay
# Ctrl+S writes the document to its file without a dialog; a replayed Ctrl+T would have made an
# empty tab active, whose Save shows a third dialog.
inode_before="$(stat -c %i "$work/docs/saved.json")"
xdotool key --clearmodifiers ctrl+s
wait_for "[ \"\$(stat -c %i '$work/docs/saved.json')\" != '$inode_before' ] || [ \"\$(dialogs_shown)\" -ge 3 ]"
[ "$(dialogs_shown)" -eq 2 ] || fail "a dialog after Ctrl+S: the typed Ctrl+T was replayed"
[ "$(cat "$work/docs/saved.json")" = '{"a": 1}' ] || \
  fail "the typed text was replayed into the document: $(cat "$work/docs/saved.json")"
echo "dialog: nothing typed during the dialog reached the page"
