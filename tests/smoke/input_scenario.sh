#!/usr/bin/env bash
# The steps of input_smoke.sh inside the running window (see there). The points clicked are
# where the English Parse page of a 1200 by 800 window puts its widgets at 100 %.
# Usage: input_scenario.sh <window id> <program>; QN_SMOKE_ARTEFACTS and QN_SMOKE_DOCUMENT set.
set -euo pipefail
window="$1"
artefacts="$QN_SMOKE_ARTEFACTS"
document="$QN_SMOKE_DOCUMENT"
original="$(cat "$document")"
pid="$(xdotool getwindowpid "$window")"
FORMAT_X=998; FORMAT_Y=74      # the Format button
BELOW_X=449; BELOW_Y=417       # the editor pane, far below its one line
LINE_END_X=600; LINE_Y=122     # right of the end of that line
# Everything below the action bar: the two panes and the status bar.
PANES=1200x650+0+106

fail() { echo "input: $1"; exit 1; }
shot() {
  import -window root "$artefacts/$1.png"
  echo "input: screenshot $artefacts/$1.png"
}
# The window drew what it had to: nothing is left for a later frame, so a frame caused by a
# pointer move far from any widget draws the panes the same.
settled_like_after_input() {
  local before="$artefacts/$1.png" after="$artefacts/$1-after-move.png"
  xdotool mousemove --window "$window" 1190 96
  sleep 1
  import -window root "$after"
  local differ
  differ="$(compare -metric AE "$before[$PANES]" "$after[$PANES]" null: 2>&1 || true)"
  [ "$differ" = "0" ] || fail "$1: $differ pixels of the panes changed only after more input"
}
saved_document() {
  : >"$document.before"
  xdotool key --delay 0 ctrl+s
  for _ in $(seq 1 50); do
    [ "$(cat "$document")" != "$(cat "$document.before")" ] && break
    sleep 0.1
  done
  sleep 0.3
  rm -f "$document.before"
  cat "$document"
}
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }

xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.5

# Ctrl+F and typing right after it, the keyboard in the text before: the find field gets the
# text, the document none.
xdotool mousemove --window "$window" "$LINE_END_X" "$LINE_Y" click 1
sleep 0.5
xdotool key --delay 0 ctrl+f type --delay 0 'Ada'
sleep 1
shot input-find
xdotool key --delay 0 Escape
sleep 0.5
[ "$(saved_document)" = "$original" ] || fail "Ctrl+F and typing changed the document: $(cat "$document")"

# A click far below the only line, and typing at once: appended.
xdotool mousemove --window "$window" "$BELOW_X" "$BELOW_Y" click 1 type --delay 0 ' '
sleep 1
shot input-append
[ "$(saved_document)" = "$original " ] || fail "the click under the text did not append: $(cat "$document")"

# Format, clicked as a tap: the result shows without further input. (First the notice of the
# save goes, so that it cannot go between the two pictures compared.)
sleep 3.5
xdotool mousemove --window "$window" "$FORMAT_X" "$FORMAT_Y" click 1
sleep 1.5
shot input-format
settled_like_after_input input-format
grep -q '^  "name": "Ada",$' <(saved_document) || fail "no formatted result: $(cat "$document")"

# And the window idles again.
idle=""
for _ in $(seq 1 10); do
  before=$(ticks); sleep 1; after=$(ticks)
  idle=$((after - before))
  [ "$idle" -le 5 ] && break
done
echo "input: processor time of the idle window over 1 s after the steps: $idle ticks"
[ "$idle" -le 5 ] || fail "the window keeps drawing"
