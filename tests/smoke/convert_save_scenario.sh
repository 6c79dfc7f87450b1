#!/usr/bin/env bash
# The steps of convert_save_smoke.sh inside the running window (see there). The points clicked
# are on the English JSON5 page of a 1200 by 800 window: its Convert button at the right end of
# the header; the result pane fills the right half below it.
# Usage: convert_save_scenario.sh <window id> <program>; QN_SMOKE_ARTEFACTS and
# QN_SMOKE_CONVERT_SAVE_WORK set.
set -euo pipefail
window="$1"
artefacts="$QN_SMOKE_ARTEFACTS"; work="$QN_SMOKE_CONVERT_SAVE_WORK"
CONVERT_X=996; CONVERT_Y=74

fail() { echo "convert-save: $1"; exit 1; }
wait_for() {
  for _ in $(seq 1 300); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for: $1"
}
# Dark pixels (text) in the result pane: the empty pane's dimmed dash gives a handful.
result_pixels() {
  import -window "$window" "$artefacts/convert-save-pane.png"
  convert "$artefacts/convert-save-pane.png" -crop 480x560+710+120 +repage -colorspace Gray \
    -threshold 60% -negate -format '%[fx:int(mean*w*h)]' info:
}

xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.5
[ "$(result_pixels)" -lt 100 ] || fail "the result pane shows text before Convert"
xdotool mousemove --window "$window" "$CONVERT_X" "$CONVERT_Y" click 1
wait_for "[ \"\$(result_pixels)\" -gt 300 ]"

printf '%s\n' "$work/out/chosen.json" >"$work/answer"
xdotool key --clearmodifiers ctrl+s
wait_for "[ -s '$work/out/chosen.json' ]"
sleep 0.5
import -window root "$artefacts/convert-save.png"
echo "convert-save: screenshot $artefacts/convert-save.png"

grep -q -- "--filename=$work/docs/app.config.json --file-filter=JSON | \\*.json --file-filter=All files | \\*\$" "$work/zenity.log" || \
  fail "the dialog did not offer app.config.json, as JSON, in the source's folder: $(cat "$work/zenity.log")"
cmp -s "$work/docs/app.config.json5" "$work/original.json5" || \
  fail "the source changed: $(cat "$work/docs/app.config.json5")"
python3 - "$work/out/chosen.json" <<'PY' || fail "the saved file is not the JSON: $(cat "$work/out/chosen.json")"
import json, sys
value = json.load(open(sys.argv[1], encoding="utf-8"))
assert value == {"name": "app", "port": 8080, "tags": ["a", "b"]}, value
PY
[ "$(grep -c -- '--file-selection' "$work/zenity.log")" -eq 1 ] || fail "more than one dialog"
echo "convert-save: the JSON went to the chosen file and the .json5 source is unchanged"

# The JSON exported over the source itself: the tab is modified (its file no longer holds its
# text), and the next Ctrl+S writes the JSON5 back, without a dialog.
printf '%s\n' "$work/docs/app.config.json5" >"$work/answer"
xdotool key --clearmodifiers ctrl+s
wait_for "! cmp -s '$work/docs/app.config.json5' '$work/original.json5'"
cmp -s "$work/docs/app.config.json5" "$work/out/chosen.json" || \
  fail "the source does not hold the JSON: $(cat "$work/docs/app.config.json5")"
sleep 0.5
import -window root "$artefacts/convert-save-over-source.png"
echo "convert-save: screenshot $artefacts/convert-save-over-source.png"
xdotool key --clearmodifiers ctrl+s
wait_for "cmp -s '$work/docs/app.config.json5' '$work/original.json5'"
sleep 0.5
import -window root "$artefacts/convert-save-back.png"
echo "convert-save: screenshot $artefacts/convert-save-back.png"
[ "$(grep -c -- '--file-selection' "$work/zenity.log")" -eq 2 ] || \
  fail "the second Save asked again: $(cat "$work/zenity.log")"
echo "convert-save: the source overwritten by its JSON was written back byte for byte by Ctrl+S"
