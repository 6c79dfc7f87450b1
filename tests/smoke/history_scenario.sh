#!/usr/bin/env bash
# The steps of history_smoke.sh inside the running window of quillnest (see there).
# Usage: history_scenario.sh <window id> <program>; QN_SMOKE_ARTEFACTS and QN_SMOKE_HISTORY_DB set.
set -euo pipefail
window="$1"
artefacts="$QN_SMOKE_ARTEFACTS"; db="$QN_SMOKE_HISTORY_DB"

records() { sqlite3 -readonly "$db" 'SELECT count(*) FROM history' 2>/dev/null || echo 0; }
# Waits up to 20 s for the store to hold `$1` records.
wait_for_records() {
  for _ in $(seq 1 200); do
    [ "$(records)" = "$1" ] && return 0
    sleep 0.1
  done
  echo "history: the store holds $(records) records, expected $1"; return 1
}

xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
# users.json, opened last, is the active tab.
xdotool key --clearmodifiers shift+alt+f
wait_for_records 1
xdotool key --clearmodifiers ctrl+Tab
xdotool key --clearmodifiers shift+alt+f
wait_for_records 2
sleep 0.5
import -window root "$artefacts/history-formatted.png"
echo "history: two documents formatted; screenshot $artefacts/history-formatted.png"

# The sidebar's History card, where a 1200 by 760 window at 100 % puts it.
xdotool mousemove --window "$window" "${HISTORY_X:-44}" "${HISTORY_Y:-317}"
sleep 0.3
xdotool click 1
sleep 0.8
# A pointer move after the click brings the frame that shows the page.
xdotool mousemove --window "$window" 700 500
sleep 0.5
import -window root "$artefacts/history-page.png"
echo "history: History tab opened; screenshot $artefacts/history-page.png"
