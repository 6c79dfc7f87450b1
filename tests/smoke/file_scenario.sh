#!/usr/bin/env bash
# The steps of file_smoke.sh inside the running window (see there).
# Usage: file_scenario.sh <window id> <program>; QN_SMOKE_FILES and QN_SMOKE_ARTEFACTS set.
set -euo pipefail
window="$1"; program="$2"
docs="$QN_SMOKE_FILES"; artefacts="$QN_SMOKE_ARTEFACTS"
settings="$XDG_DATA_HOME/korvex/Quillnest/config/settings.json"
expected="$(cat "$docs/c.json")"

# Waits up to 20 s for a condition.
wait_for() {
  for _ in $(seq 1 200); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  echo "files: timed out waiting for: $1"; return 1
}

timeout 10 "$program" "$docs/c.json" >"$artefacts/files-second.log" 2>&1 || {
  echo "files: the second start did not end at once"; cat "$artefacts/files-second.log"; exit 1; }
# The running window takes the hand-over at its next frame; a pointer move brings one.
xdotool mousemove --window "$window" 300 300
xdotool mousemove --window "$window" 320 310
wait_for "grep -q 'c.json' '$settings'"
grep -A4 '"recentFiles"' "$settings"
# Newest first: c, b, a.
recent="$(tr -d ' \n' <"$settings" | grep -o '"recentFiles":\[[^]]*\]')"
[ "$recent" = "\"recentFiles\":[\"$docs/c.json\",\"$docs/b.json5\",\"$docs/a.json\"]" ] || {
  echo "files: recent files $recent"; exit 1; }

inode_before="$(stat -c %i "$docs/c.json")"
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key --clearmodifiers ctrl+s
wait_for "[ \"\$(stat -c %i '$docs/c.json')\" != '$inode_before' ]"
sleep 0.3
import -window root "$artefacts/files-saved.png"
[ "$(cat "$docs/c.json")" = "$expected" ] || { echo "files: c.json changed its text"; exit 1; }
leftovers="$(find "$docs" -name '*.tmp' | wc -l)"
[ "$leftovers" -eq 0 ] || { echo "files: temporary files left behind"; exit 1; }
echo "files: saved through a new file; screenshot $artefacts/files-saved.png"
