#!/usr/bin/env bash
# The steps of jsonpath_smoke.sh inside the running window (see there). The points clicked are
# where the JSONPath page of a 900 by 600 window puts its widgets at 130 %.
# Usage: jsonpath_scenario.sh <window id> <program>; QN_SMOKE_ARTEFACTS, QN_JSONPATH_NAME and
# QN_JSONPATH_LOCALE set.
set -euo pipefail
window="$1"
artefacts="$QN_SMOKE_ARTEFACTS"; name="$QN_JSONPATH_NAME"
ROW_Y=82                       # the query row
QUERY_X=520                    # inside the query field
RUN_X=790                      # the Run button
[ "$QN_JSONPATH_LOCALE" = zh-TW ] && RUN_X=780
COUNT_AREA=60x20+835+72        # right of Run, where the count stands
SIDEBAR_X=60; ENCODING_Y=393   # the sidebar's Encoding Tools
PAGE_AREA=680x480+210+70       # the page right of the sidebar

fail() { echo "$name: $1"; exit 1; }
shot() {
  # A pointer move away from the widgets brings a frame that shows the last step.
  xdotool mousemove --window "$window" 5 590
  sleep 0.5
  import -window "$window" "$artefacts/$name-$1.png"
  echo "$name: screenshot $artefacts/$name-$1.png"
}
# Something dark is drawn where the count stands.
count_shown() {
  local darkest
  darkest="$(convert "$artefacts/$name-$1.png" -crop "$COUNT_AREA" -colorspace gray \
    -format '%[fx:minima]' info:)"
  awk -v d="$darkest" 'BEGIN { exit !(d < 0.5) }' || fail "$1: nothing drawn where the count stands"
}
run_query() {
  xdotool mousemove --window "$window" "$QUERY_X" "$ROW_Y" click 1
  sleep 0.3
  xdotool key ctrl+a type --delay 10 "$1"
  sleep 0.3
  xdotool mousemove --window "$window" "$RUN_X" "$ROW_Y" click 1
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
