#!/usr/bin/env bash
# The steps of dialog_smoke.sh inside the running window (see there). The point clicked is in
# the editor of the English Parse page of a 1200 by 800 window, right of its only line.
# Usage: dialog_scenario.sh <window id> <program>; QN_SMOKE_ARTEFACTS, QN_SMOKE_DIALOG_WORK and
# QN_SMOKE_TOAST_WATCH set.
set -euo pipefail
window="$1"
artefacts="$QN_SMOKE_ARTEFACTS"; work="$QN_SMOKE_DIALOG_WORK"
LINE_END_X=600; LINE_Y=122
SUCCESS_LIGHT="43,164,113" # the text of a Success toast in the light theme
TOAST_CORNER="460x160+740+640" # where toasts show: the window's bottom-right corner
TAB_STRIP="300x20+0+33" # the tab strip of that window: its tabs' titles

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
dialogs_shown() { grep -c -- '--file-selection' "$work/zenity.log" 2>/dev/null || true; }

xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.5

# Save As, the dialog open for 4 s. The frame that writes the file names it in the tab strip and
# shows the Success toast, which lasts 3 s from then. The watcher captures the window over and
# over; the toast is judged against the program's own record of the save, the file's time of
# change, so that a late capture is not a failure.
printf '%s\n' "$work/docs/saved.json" >"$work/answer"
coproc WATCH { "$QN_SMOKE_TOAST_WATCH" "$window" "$TAB_STRIP" "$TOAST_CORNER" "$SUCCESS_LIGHT" 120; }
# Bash forgets the coprocess's descriptors when it ends: its answers are read through a copy.
exec 3<&"${WATCH[0]}"
read -r ready <&3 && [ "$ready" = ready ] || fail "the toast watcher did not start"
xdotool key --clearmodifiers ctrl+shift+s
read -r _ changed_start changed_end toast_pixels <&3 || fail "the tab strip never changed"
wait_for "[ -s '$work/docs/saved.json' ]"
saved="$(stat -c %.9Y "$work/docs/saved.json" | tr -d .)"
ms_after() { echo $(( ($1 - saved) / 1000000 )); }
if [ "$toast_pixels" -gt 100 ]; then
  echo "dialog: the toast showed with the saved file's name, $(ms_after "$changed_end") ms after the save"
  shot dialog-saved
  read -r _ gone_start gone_end <&3 || fail "the Success toast never went"
  # The capture without the toast ended no sooner than 3 s after the save.
  [ "$(ms_after "$gone_end")" -ge 3000 ] || \
    fail "the Success toast went before its time: gone by $(ms_after "$gone_end") ms after the save"
  echo "dialog: the toast went between $(ms_after "$gone_start") and $(ms_after "$gone_end") ms after the save"
elif [ "$(ms_after "$changed_end")" -lt 3000 ]; then
  fail "no Success toast after the slow Save As (captured $(ms_after "$changed_end") ms after the save)"
else
  echo "dialog: the first capture after the save came $(ms_after "$changed_start") ms late: the toast is not judged"
fi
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
# xdotool ends with a round trip to the X server: the events have gone to the window by now.
touch "$work/release"
wait_for "[ -e '$work/closed' ]"
rm -f "$work/hold" "$work/release" "$work/closed"
shot dialog-no-replay
# Ctrl+S writes the document to its file without a dialog; a replayed Ctrl+T would have made an
# empty tab active, whose Save shows a third dialog. A Ctrl+S that reached the window before it
# took the dialog's input in counts as the dialog's: it is pressed again until one is handled.
inode_before="$(stat -c %i "$work/docs/saved.json")"
handled() {
  [ "$(stat -c %i "$work/docs/saved.json")" != "$inode_before" ] || [ "$(dialogs_shown)" -ge 3 ]
}
for _ in $(seq 1 20); do
  xdotool key --clearmodifiers ctrl+s
  for _ in $(seq 1 50); do handled && break; sleep 0.1; done
  handled && break
done
handled || fail "Ctrl+S after the dialog saved nothing"
[ "$(dialogs_shown)" -eq 2 ] || fail "a dialog after Ctrl+S: the typed Ctrl+T was replayed"
[ "$(cat "$work/docs/saved.json")" = '{"a": 1}' ] || \
  fail "the typed text was replayed into the document: $(cat "$work/docs/saved.json")"
echo "dialog: nothing typed during the dialog reached the page"
