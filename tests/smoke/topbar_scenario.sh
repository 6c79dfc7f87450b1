#!/usr/bin/env bash
# The steps of topbar_smoke.sh inside the running window (see there). The points clicked are
# where the English top bar of a 1200 by 800 window puts its widgets at 100 %.
# Usage: topbar_scenario.sh <window id> <program>; QN_SMOKE_ARTEFACTS set.
set -euo pipefail
window="$1"
artefacts="$QN_SMOKE_ARTEFACTS"
settings="$XDG_DATA_HOME/korvex/Quillnest/config/settings.json"

# Each step: a pointer move and click in window coordinates, then time for the frames to come.
click_at() {
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.3
  xdotool click 1
  sleep 0.8
}
shot() {
  # A pointer move after the action brings the frame that shows its result.
  import -window root "$artefacts/$1.png"
  echo "topbar: screenshot $artefacts/$1.png"
}
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"

click_at "${RECENT_X:-880}" 20
shot topbar-recent
# A click beside the list closes it.
click_at 1100 600

click_at "${SETTINGS_X:-980}" 20
shot topbar-settings

# The Settings window's language button (the window first opens centred over the page), then
# the second entry of its list.
click_at 662 428
shot topbar-language
click_at 657 466
for _ in $(seq 1 50); do
  grep -q '"zh-TW"' "$settings" && break
  sleep 0.1
done
grep -q '"locale": "zh-TW"' "$settings" || { echo "topbar: zh-TW not saved"; cat "$settings"; exit 1; }
xdotool mousemove --window "$window" 600 500
sleep 0.5
shot topbar-settings-zh-tw

xdotool key --clearmodifiers ctrl+slash
sleep 0.8
xdotool mousemove --window "$window" 610 510
sleep 0.5
shot topbar-shortcuts

# A German keyboard types "=" as Shift+0: there Ctrl+Shift+0 zooms in (to 115 %), it does not
# reset the zoom.
setxkbmap de
xdotool key --clearmodifiers ctrl+shift+0
for _ in $(seq 1 50); do
  grep -q '"fontScale": 1.15' "$settings" && break
  sleep 0.1
done
setxkbmap us
grep -q '"fontScale": 1.15' "$settings" || { echo "topbar: Ctrl+Shift+0 on a German keyboard did not zoom in"; cat "$settings"; exit 1; }
xdotool mousemove --window "$window" 600 500
sleep 0.5
shot topbar-zoom-de
