#!/usr/bin/env bash
# Starts a window under Xvfb with Mesa's software renderer, waits for it by title, takes a
# screenshot, checks that the idle window uses next to no processor time, closes it as a user
# would (WM_DELETE_WINDOW) and checks exit status 0.
# Usage: smoke.sh <close_window helper> <artefact dir> <name> <title> <program> [args...]
# Exit 77 (skipped) when xvfb-run is not there.
# QN_SMOKE_EXPECT_SIZE=<w>x<h>: the window must have that inner size.
# QN_SMOKE_XRDB="<resource lines>": merged into the X server's resources before the start.
# QN_SMOKE_SCREEN=<w>x<h>x<depth>: the screen of the X server (default 1600x1000x24).
# QN_SMOKE_SECOND_START="<args>": the program is started again with these arguments while the
# window is open; it must end within 10 seconds with status 0 and open no second window.
# QN_SMOKE_SCENARIO=<script>: run with the window id and the program once the window is up
# (after the first screenshot); it must end with status 0. Its own screenshots are its business.
# QN_SMOKE_CLOSED_STREAMS=1: the program starts with descriptors 0 to 2 closed, as some
# launchers start programs; once the window is up they must be open on /dev/null.
set -euo pipefail
. "$(dirname "$0")/fresh_dirs.sh"
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run not found: smoke test skipped"
  exit 77
fi
if [ -z "${QN_SMOKE_IN_XVFB:-}" ]; then
  export QN_SMOKE_IN_XVFB=1
  # The temporary folder is this process's (made here, or by a script that exec'd into this
  # one): the run inside xvfb-run removes it.
  if [ "$QN_SMOKE_TMP_OWNER" = "$$" ]; then
    export QN_SMOKE_TMP_OWNER=inside-xvfb
  fi
  # -noreset: the server keeps its resources (xrdb) when the last client goes.
  exec xvfb-run -a -s "-screen 0 ${QN_SMOKE_SCREEN:-1600x1000x24} -noreset" "$0" "$@"
fi

if [ "$QN_SMOKE_TMP_OWNER" = inside-xvfb ]; then
  trap 'rm -rf "$QN_SMOKE_TMP"' EXIT
fi
close_window="$1"; artefacts="$2"; name="$3"; title="$4"; shift 4
mkdir -p "$artefacts"
export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
# In the sanitizer build: Mesa's software driver leaks a few blocks and is unloaded before the
# leak report, so its leaks cannot be told apart; our own code is leak-checked by the unit
# tests. Address and undefined-behaviour checks stay on.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# Keep the framework's state file out of the user's folders, and the single-instance lock
# apart from other windows that may be running, other smoke runs included.
XDG_DATA_HOME="${XDG_DATA_HOME_FOR_SMOKE:-$(fresh_dir data)}"
XDG_CACHE_HOME="$(fresh_dir cache)"
XDG_RUNTIME_DIR="$(fresh_dir run)"
export XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR

if [ -n "${QN_SMOKE_XRDB:-}" ]; then
  printf '%s\n' "$QN_SMOKE_XRDB" | xrdb -nocpp -merge -
fi
if [ -n "${QN_SMOKE_CLOSED_STREAMS:-}" ]; then
  : >"$artefacts/$name.log"
  "$@" 0<&- 1>&- 2>&- &
else
  "$@" >"$artefacts/$name.log" 2>&1 &
fi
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
  echo "$name: no window titled '$title'"; kill "$pid"; wait "$pid" || true; exit 1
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

# The program is waited for: ending, it writes its window state into the run's data folder,
# which would otherwise outlive the run.
fail() {
  echo "$name: $1"; kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
  cat "$artefacts/$name.log"; exit 1
}
if [ -n "${QN_SMOKE_EXPECT_SIZE:-}" ]; then
  eval "$(xdotool getwindowgeometry --shell "$window")"
  echo "$name: window ${WIDTH}x${HEIGHT}"
  [ "${WIDTH}x${HEIGHT}" = "$QN_SMOKE_EXPECT_SIZE" ] || fail "expected ${QN_SMOKE_EXPECT_SIZE}"
fi
if [ -n "${QN_SMOKE_CLOSED_STREAMS:-}" ]; then
  for fd in 0 1 2; do
    target="$(readlink "/proc/$pid/fd/$fd" || true)"
    echo "$name: descriptor $fd -> $target"
    [ "$target" = /dev/null ] || fail "descriptor $fd is $target, not /dev/null"
  done
fi
if [ -n "${QN_SMOKE_SECOND_START+set}" ]; then
  second=0
  # shellcheck disable=SC2086 # the arguments are split on purpose
  timeout 10 "$1" $QN_SMOKE_SECOND_START >"$artefacts/$name-second.log" 2>&1 || second=$?
  echo "$name: second start ended with status $second"
  [ "$second" -eq 0 ] || { cat "$artefacts/$name-second.log"; fail "the second start did not end at once with status 0"; }
  count="$(xdotool search --name "^${title}\$" 2>/dev/null | wc -l)"
  [ "$count" -eq 1 ] || fail "$count windows titled '$title'"
fi
if [ -n "${QN_SMOKE_SCENARIO:-}" ]; then
  "$QN_SMOKE_SCENARIO" "$window" "$1" || fail "the scenario failed"
fi

"$close_window" "$window"
status=0
for _ in $(seq 1 150); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
if kill -0 "$pid" 2>/dev/null; then
  echo "$name: still running after the close request"; kill -KILL "$pid"; wait "$pid" || true
  exit 1
fi
wait "$pid" || status=$?
cat "$artefacts/$name.log"
echo "$name: exit status $status; screenshot $artefacts/$name.png"
[ "$status" -eq 0 ] || exit 1
[ "$idle" -le 5 ] || { echo "$name: the idle window keeps the processor busy"; exit 1; }
