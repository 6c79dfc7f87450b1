#!/usr/bin/env bash
# The steps of jsonpath_smoke.sh inside the running window (see there). The Run button is found
# on screen; the other points are where a 900 by 600 window puts its widgets at 130 %.
# Usage: jsonpath_scenario.sh <window id> <program>; QN_SMOKE_ARTEFACTS, QN_JSONPATH_NAME and
# QN_JSONPATH_LOCALE set.
set -euo pipefail
window="$1"
artefacts="$QN_SMOKE_ARTEFACTS"; name="$QN_JSONPATH_NAME"
ROW_Y=82                       # the query row
FRAME_TOP_Y=72                 # a line through the top of its frames, above the text
SIDEBAR_X=60; ENCODING_Y=393   # the sidebar's Encoding Tools
PAGE_AREA=680x480+210+70       # the page right of the sidebar
BUTTON_FILL='#F5F7FA'          # a button's face in the light theme

fail() { echo "$name: $1"; exit 1; }
shot() {
  # A pointer move away from the widgets brings a frame that shows the last step.
  xdotool mousemove --window "$window" 5 590
  sleep 0.5
  import -window "$window" "$artefacts/$name-$1.png"
  echo "$name: screenshot $artefacts/$name-$1.png"
}
# The first and last column of the Run button's face on the query row (the field and the
# button move as the count comes and goes), right of the sidebar.
run_button() {
  import -window "$window" "$artefacts/$name-row.png"
  convert "$artefacts/$name-row.png" -crop "900x1+0+$FRAME_TOP_Y" +repage txt:- |
    awk -v fill="$BUTTON_FILL" 'NR > 1 && $3 == fill { split($1, p, ","); x = p[1] + 0
      if (x > 200) { if (first == "") first = x; last = x } }
      END { print first, last }'
}
# Something dark is drawn between the Run button and the window's right edge.
count_shown() {
  local first last darkest
  read -r first last <<<"$(run_button)"
  [ -n "$last" ] || fail "$1: no Run button on the query row"
  darkest="$(convert "$artefacts/$name-$1.png" -crop "$((896 - last))x24+$((last + 2))+$((ROW_Y - 12))" \
    -colorspace gray -format '%[fx:minima]' info:)"
  awk -v d="$darkest" 'BEGIN { exit !(d < 0.5) }' || fail "$1: nothing drawn where the count stands"
}
run_query() {
  local first last
  read -r first last <<<"$(run_button)"
  [ -n "$first" ] || fail "no Run button on the query row"
  # The field ends a little left of the button.
  xdotool mousemove --window "$window" "$((first - 40))" "$ROW_Y" click 1
  sleep 0.3
  xdotool key ctrl+a type --delay 10 "$1"
  sleep 0.3
  read -r first last <<<"$(run_button)"
  xdotool mousemove --window "$window" "$(((first + last) / 2))" "$ROW_Y" click 1
}

xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.5

run_query '$..n'
sleep 1
shot count
count_shown count

# About ten seconds of matching over the 1 MB string, on the query's own thread.
run_query "\$[?search(@, 'a[ab]{990}c')]"
shot running
count_shown running
xdotool mousemove --window "$window" "$SIDEBAR_X" "$ENCODING_Y" click 1
sleep 1
import -window "$window" "$artefacts/$name-other.png"
echo "$name: screenshot $artefacts/$name-other.png"
changed="$(compare -metric AE "$artefacts/$name-running.png[$PAGE_AREA]" \
  "$artefacts/$name-other.png[$PAGE_AREA]" null: 2>&1 || true)"
echo "$name: $changed pixels of the page changed a second after the click"
[ "$changed" -gt 10000 ] 2>/dev/null || fail "the page did not change while the query ran"
