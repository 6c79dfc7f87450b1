#!/usr/bin/env bash
# The steps of diff_smoke.sh inside the running window (see there).
# Usage: diff_scenario.sh <window id> <program>; QN_SMOKE_ARTEFACTS and QN_DIFF_NAME set.
set -euo pipefail
window="$1"
artefacts="$QN_SMOKE_ARTEFACTS"; name="$QN_DIFF_NAME"
log="$artefacts/$name.log"
typed='[1, 2]'
fail() { echo "$name: $1"; exit 1; }

# Where the sheet last saw the right field, in window points.
read -r _ x0 y0 x1 y1 <<<"$(grep '^right-box: ' "$log" | tail -n1)" || true
[ -n "${y1:-}" ] || fail "the sheet reported no right field"
echo "$name: right field at $x0,$y0 to $x1,$y1"
[ $((y1 - y0)) -ge 300 ] || fail "the right field is only $((y1 - y0)) points high"

xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.5
# In the lowest tenth of the field, far below its (empty) first line; the keys right after.
x=$(((x0 + x1) / 2)); y=$((y1 - (y1 - y0) / 10))
xdotool mousemove --window "$window" "$x" "$y" click 1 type --delay 0 "$typed"
sleep 1
import -window "$window" "$artefacts/$name-typed.png"
echo "$name: screenshot $artefacts/$name-typed.png"
shown="$(grep '^right: ' "$log" | tail -n1 || true)"
[ "$shown" = "right: $typed" ] || fail "the right text is '${shown#right: }', not '$typed'"
echo "$name: the right text is '$typed'"
