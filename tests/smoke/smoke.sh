#!/usr/bin/env bash
# Starts a window under Xvfb with Mesa's software renderer, waits for it by title, takes a
# screenshot, checks that the idle window uses next to no processor time, closes it as a user
# would (WM_DELETE_WINDOW) and checks exit status 0.
# Usage: smoke.sh <close_window helper> <artefact dir> <name> <title> <program> [args...]
# Exit 77 (skipped) when xvfb-run is not there.
set -euo pipefail
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run not found: smoke test skipped"
  exit 77
fi
if [ -z "${QN_SMOKE_IN_XVFB:-}" ]; then
  export QN_SMOKE_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi

close_window="$1"; artefacts="$2"; name="$3"; title="$4"; shift 4
mkdir -p "$artefacts"
export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
# In the sanitizer build: Mesa's software driver leaks a few blocks and is unloaded before the
# leak report, so its leaks cannot be told apart; our own code is leak-checked by the unit
# tests. Address and undefined-behaviour checks stay on.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# Keep the framework's state file out of the user's folders.
export XDG_DATA_HOME="$artefacts/$name-data"

"$@" >"$artefacts/$name.log" 2>&1 &
pid=$!
window=""
for _ in $(seq 1 300); do
  window="$(xdotool search --name "^${title}\$" 2>/dev/null | head -n1 || true)"
  [ -n "$window" ] && break
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "$name: exited before its window appeared"; cat "$artefacts/$name.log"; exit 1
  fi
  sleep 0.2
done
if [ -z "$window" ]; then
  echo "$name: no window titled '$title'"; kill "$pid"; exit 1
fi

# An idle window sleeps in the event wait. Start-up work (the font atlas) may still be running
# on a loaded machine, so take one-second samples until one is quiet; a window that keeps
# drawing or polling never has a quiet second.
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
idle=""
for _ in $(seq 1 30); do
  before=$(ticks); sleep 1; after=$(ticks)
  idle=$((after - before))
  [ "$idle" -le 5 ] && break
done
echo "$name: processor time of the idle window over 1 s: ${idle} ticks of $(getconf CLK_TCK) per second"
import -window root "$artefacts/$name.png"

"$close_window" "$window"
status=0
for _ in $(seq 1 150); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
if kill -0 "$pid" 2>/dev/null; then
  echo "$name: still running after the close request"; kill "$pid"; exit 1
fi
wait "$pid" || status=$?
cat "$artefacts/$name.log"
echo "$name: exit status $status; screenshot $artefacts/$name.png"
[ "$status" -eq 0 ] || exit 1
[ "$idle" -le 5 ] || { echo "$name: the idle window keeps the processor busy"; exit 1; }
