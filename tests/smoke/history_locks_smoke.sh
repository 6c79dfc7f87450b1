#!/usr/bin/env bash
# The history database shared with another program while quillnest runs: with history on, a
# document is formatted (Shift+Alt+F, one record), the History tab opens (the page's own
# connection beside the history writer's; screenshot history-locks-page.png), the sqlite3 program
# opens the database from outside, counts the records and closes it, the document is formatted
# again and quillnest is killed with SIGKILL. Both records are in the database: the outside
# program found the database in use and deleted neither its log nor its shared-memory file under
# the running program.
# Usage: history_locks_smoke.sh <artefact dir> <program>
set -euo pipefail
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v sqlite3 >/dev/null 2>&1; then
  echo "xvfb-run or sqlite3 not found: smoke test skipped"
  exit 77
fi
if [ -z "${QN_SMOKE_IN_XVFB:-}" ]; then
  export QN_SMOKE_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
artefacts="$1"; program="$2"
mkdir -p "$artefacts"
# Fresh folders for every run.
work="$(mktemp -d "$artefacts/history-locks.XXXXXX")"
export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_DATA_HOME/korvex/Quillnest/config" "$XDG_DATA_HOME/korvex/Quillnest/data/state" \
  "$XDG_RUNTIME_DIR" "$work/docs"
chmod 700 "$XDG_RUNTIME_DIR"
printf '{\n  "locale": "en-US",\n  "history": {"enabled": true, "maxRecords": 50}\n}\n' \
  >"$XDG_DATA_HOME/korvex/Quillnest/config/settings.json"
printf '{\n  "width": 1200.0,\n  "height": 760.0,\n  "maximized": false\n}\n' \
  >"$XDG_DATA_HOME/korvex/Quillnest/data/state/window.json"
doc="$work/docs/orders.json"
printf '{"orders":[{"id":1,"total":9.5},{"id":2,"total":120}]}\n' >"$doc"
db="$XDG_DATA_HOME/korvex/Quillnest/data/history.db"

"$program" "$doc" >"$work/quillnest.log" 2>&1 &
pid=$!
trap 'kill -KILL "$pid" 2>/dev/null || true' EXIT
fail() { echo "history-locks: $1"; cat "$work/quillnest.log"; exit 1; }

# Waits up to 20 s for a command to succeed.
wait_for() {
  for _ in $(seq 1 200); do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || fail "quillnest ended"
    sleep 0.1
  done
  return 1
}
records() { sqlite3 -readonly "$db" 'SELECT count(*) FROM history' 2>/dev/null || echo 0; }
has_records() { [ "$(records)" = "$1" ]; }
# The program's descriptors of the database file itself: one per open connection.
connections() { find "/proc/$pid/fd" -lname "$db" 2>/dev/null | wc -l; }
has_connections() { [ "$(connections)" -eq "$1" ]; }
window_up() {
  window="$(xdotool search --onlyvisible --name '^Quillnest$' 2>/dev/null | head -n1)"
  [ -n "$window" ]
}

window=""
wait_for window_up || fail "no window titled 'Quillnest'"
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window" || true

xdotool key --clearmodifiers shift+alt+f
wait_for has_records 1 || fail "the store holds $(records) records after the first Format, not 1"
wait_for has_connections 1 || fail "$(connections) connections after the first Format, not 1"

# The sidebar's History card, where a 1200 by 760 window at 100 % puts it.
xdotool mousemove --window "$window" "${HISTORY_X:-44}" "${HISTORY_Y:-317}"
sleep 0.3
xdotool click 1
wait_for has_connections 2 || fail "the History page opened no connection of its own"
# A pointer move after the click brings the frame that shows the page.
xdotool mousemove --window "$window" 700 500
sleep 0.5
import -window root "$artefacts/history-locks-page.png"
echo "history-locks: History tab open; screenshot $artefacts/history-locks-page.png"

outside="$(sqlite3 "$db" 'select count(*) from history')"
echo "history-locks: sqlite3 from outside counted $outside record(s)"
[ "$outside" = 1 ] || fail "sqlite3 from outside counted $outside records, not 1"
deleted="$(find "/proc/$pid/fd" -lname '* (deleted)' -printf '%l\n' 2>/dev/null || true)"
[ -z "$deleted" ] || fail "files deleted under the program: $deleted"
[ -e "$db-wal" ] && [ -e "$db-shm" ] || fail "the log or the shared-memory file is gone"

# Back to the document (the History tab is the second of two) and Format again.
xdotool key --clearmodifiers ctrl+Tab
xdotool key --clearmodifiers shift+alt+f
wait_for has_records 2 || fail "the store holds $(records) records after the second Format, not 2"

kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
trap - EXIT
after="$(sqlite3 "$db" 'SELECT count(*) FROM history')"
echo "history-locks: records after SIGKILL: $after"
[ "$after" = 2 ] || fail "$after records after SIGKILL, not 2"
rm -rf "$work"
