#!/usr/bin/env bash
# Ending the real window from outside: SIGTERM, SIGINT and SIGHUP end it the normal way (exit
# status 0, the window state written), also while a file dialog (a stand-in zenity that stays
# open) holds the window, which then goes with it; and neither they nor SIGKILL leave its
# desktop-theme follower (a stand-in gsettings whose monitor only waits) running behind it. A
# window moved a few seconds before SIGKILL keeps its place in the layout file.
# Usage: signal_smoke.sh <artefact dir> <program>
set -euo pipefail
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run not found: smoke test skipped"
  exit 77
fi
if [ -z "${QN_SMOKE_IN_XVFB:-}" ]; then
  export QN_SMOKE_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
artefacts="$1"; program="$2"
. "$(dirname "$0")/fresh_dirs.sh"
work="$(fresh_dir signals)"
mkdir -p "$work/bin" "$work/data/korvex/Quillnest/config" "$work/run" "$artefacts"
chmod 700 "$work/run"
export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/run"
printf '{\n  "locale": "en-US"\n}\n' >"$work/data/korvex/Quillnest/config/settings.json"
cat >"$work/bin/gsettings" <<SH
#!/bin/sh
if [ "\$1" = get ]; then echo "'default'"; exit 0; fi
echo \$\$ > "$work/monitor.pid"
exec sleep 600
SH
chmod +x "$work/bin/gsettings"
cat >"$work/bin/zenity" <<SH
#!/bin/sh
echo \$\$ > "$work/dialog.pid"
exec sleep 600
SH
chmod +x "$work/bin/zenity"
export PATH="$work/bin:$PATH"
state="$work/data/korvex/Quillnest/data/state/window.json"

running() { [ -e "/proc/$1" ] && [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" != Z ]; }
start() {
  rm -f "$work/monitor.pid" "$state"
  "$program" >"$artefacts/signals-$1.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 300); do
    [ -s "$work/monitor.pid" ] && xdotool search --name '^Quillnest$' >/dev/null 2>&1 && break
    kill -0 "$pid" 2>/dev/null || { echo "signals: $1: ended at start"; cat "$artefacts/signals-$1.log"; exit 1; }
    sleep 0.2
  done
  monitor="$(cat "$work/monitor.pid")"
  running "$monitor" || { echo "signals: $1: no theme monitor running"; exit 1; }
}
wait_end() {
  for _ in $(seq 1 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "signals: $1: still running"; kill -KILL "$pid"; exit 1
  fi
  status=0
  wait "$pid" || status=$?
}
# Runs a command every 0.2 s until it succeeds, for at most <seconds>; fails when it never does.
wait_until() {
  local tries=$(($1 * 5))
  shift
  for _ in $(seq 1 "$tries"); do
    "$@" && return 0
    sleep 0.2
  done
  "$@"
}
# Focuses the program's window (its id left in `window`) and presses <keys> there.
press_in_window() {
  window="$(xdotool search --name '^Quillnest$' | head -n1)"
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  sleep 0.5
  xdotool key --clearmodifiers "$1"
}
monitor_gone() {
  for _ in $(seq 1 50); do
    running "$monitor" || return 0
    sleep 0.1
  done
  echo "signals: $1: the theme monitor $monitor outlived the program"; kill -KILL "$monitor"; exit 1
}

for signal in TERM INT HUP; do
  start "$signal"
  kill -"$signal" "$pid"
  wait_end "$signal"
  [ "$status" -eq 0 ] || { echo "signals: SIG$signal: exit status $status"; cat "$artefacts/signals-$signal.log"; exit 1; }
  [ -s "$state" ] || { echo "signals: SIG$signal: the window state was not written"; exit 1; }
  monitor_gone "SIG$signal"
  echo "signals: SIG$signal ended the program with status 0, window state written, monitor gone"
done
# The Open dialog holds the window when the signal comes.
start TERM-in-dialog
rm -f "$work/dialog.pid"
press_in_window ctrl+o
wait_until 10 test -s "$work/dialog.pid" || { echo "signals: the Open dialog did not show"; exit 1; }
dialog="$(cat "$work/dialog.pid")"
kill -TERM "$pid"
wait_end TERM-in-dialog
[ "$status" -eq 0 ] || { echo "signals: SIGTERM in a dialog: exit status $status"; cat "$artefacts/signals-TERM-in-dialog.log"; exit 1; }
[ -s "$state" ] || { echo "signals: SIGTERM in a dialog: the window state was not written"; exit 1; }
running "$dialog" && { echo "signals: the dialog $dialog outlived the program"; kill -KILL "$dialog"; exit 1; }
monitor_gone "SIGTERM in a dialog"
echo "signals: SIGTERM with the Open dialog up ended it and the program with status 0, window state written"

# Some seconds of use before SIGKILL: the Shortcuts window (Ctrl+/) opens, and once the layout
# file holds it, it is dragged 200 right and 100 down by its title bar. The layout file is written
# while the program runs, a few seconds after each change, so the kill loses nothing.
layout="$work/data/Quillnest/data/imgui.ini"
shortcuts_pos() { grep -A1 '^\[Window\]\[###qn-shortcuts-window\]' "$layout" 2>/dev/null | sed -n 's/^Pos=//p'; }
shortcuts_written() { [ -n "$(shortcuts_pos)" ]; }
shortcuts_moved() { [ "$(shortcuts_pos)" = "$moved" ]; }
start KILL
rm -f "$layout"
press_in_window ctrl+slash
wait_until 30 shortcuts_written ||
  { echo "signals: the layout was not written while the program ran"; kill -KILL "$pid"; exit 1; }
opened="$(shortcuts_pos)"
x="${opened%,*}"; y="${opened#*,}"
xdotool mousemove --window "$window" $((x + 60)) $((y + 8)) mousedown 1
sleep 0.3
xdotool mousemove --window "$window" $((x + 160)) $((y + 58))
sleep 0.3
xdotool mousemove --window "$window" $((x + 260)) $((y + 108))
sleep 0.3
xdotool mouseup 1
moved="$((x + 200)),$((y + 100))"
wait_until 30 shortcuts_moved || true # checked after the screenshot
import -window root "$artefacts/signals-layout.png" 2>/dev/null || true
shortcuts_moved ||
  { echo "signals: the moved window's layout was not written while the program ran"; cat "$layout"; kill -KILL "$pid"; exit 1; }
kill -KILL "$pid"
wait_end KILL
monitor_gone SIGKILL
shortcuts_moved ||
  { echo "signals: the layout file lost the moved window at SIGKILL"; cat "$layout"; exit 1; }
[ "$(stat -c %a "$layout")" = 600 ] || { echo "signals: the layout file is not 0600"; exit 1; }
echo "signals: the layout file held the moved window before SIGKILL; SIGKILL took the theme monitor with it"
