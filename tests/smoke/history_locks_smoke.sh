#!/usr/bin/env bash
# The history database shared with another program while the program runs (its own application
# object in the app sheet, which opens the document as quillnest opens a file from its command
# line): with history on, the document is formatted (Shift+Alt+F, one record), the sidebar's
# History card is clicked where the sheet reports drawing its title (the page's own connection
# beside the history writer's; screenshot history-locks-page.png once the page lists the
# record), the sqlite3 program opens the database from outside, counts the records and closes
# it, the document is formatted again and the program is killed with SIGKILL. Both records are in
# the database: the outside program found the database in use and deleted neither its log nor
# its shared-memory file under the running program.
# Every step waits for a signal of the program's own, each for a limited time: the sheet's
# reports, the records in the database, the program's descriptors of it, and before the
# screenshot a second without drawing. Data, runtime folder and document live in the run's own
# temporary folder (fresh_dirs.sh), removed however the run ends.
# Usage: history_locks_smoke.sh <artefact dir> <app sheet>
set -euo pipefail
. "$(dirname "$0")/fresh_dirs.sh"
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v sqlite3 >/dev/null 2>&1; then
  echo "xvfb-run or sqlite3 not found: smoke test skipped"
  exit 77
fi
if [ -z "${QN_SMOKE_IN_XVFB:-}" ]; then
  export QN_SMOKE_IN_XVFB=1
  # The run inside xvfb-run (the same process after exec) removes the temporary folder.
  if [ "$QN_SMOKE_TMP_OWNER" = "$$" ]; then
    export QN_SMOKE_TMP_OWNER=inside-xvfb
  fi
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi
artefacts="$1"; sheet="$2"
name=history-locks
log="$artefacts/$name.log"
mkdir -p "$artefacts"
export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
XDG_DATA_HOME="$(fresh_dir data)"
XDG_CACHE_HOME="$(fresh_dir cache)"
XDG_RUNTIME_DIR="$(fresh_dir run)"
export XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
docs="$(fresh_dir docs)"
mkdir -p "$XDG_DATA_HOME/korvex/Quillnest/config"
printf '{\n  "locale": "en-US",\n  "history": {"enabled": true, "maxRecords": 50}\n}\n' \
  >"$XDG_DATA_HOME/korvex/Quillnest/config/settings.json"
doc="$docs/orders.json"
printf '{"orders":[{"id":1,"total":9.5},{"id":2,"total":120}]}\n' >"$doc"
db="$XDG_DATA_HOME/korvex/Quillnest/data/history.db"

"$sheet" history-locks "$doc" >"$log" 2>&1 &
pid=$!
# The program goes before its folders do, however the run ends.
end_run() {
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ "$QN_SMOKE_TMP_OWNER" = inside-xvfb ]; then
    rm -rf "$QN_SMOKE_TMP"
  fi
}
trap end_run EXIT
fail() { echo "$name: $1"; cat "$log"; exit 1; }

# Waits up to 30 s for a command to succeed.
wait_for() {
  for _ in $(seq 1 300); do
    "$@" && return 0
    kill -0 "$pid" 2>/dev/null || fail "the program ended"
    sleep 0.1
  done
  return 1
}
records() { sqlite3 -readonly "$db" 'SELECT count(*) FROM history' 2>/dev/null || echo 0; }
has_records() { [ "$(records)" = "$1" ]; }
# The program's descriptors of the database file itself: one per open connection.
connections() { find "/proc/$pid/fd" -lname "$db" 2>/dev/null | wc -l; }
has_connections() { [ "$(connections)" -eq "$1" ]; }
# The sheet's last report line starting with "$1: ", without that start.
reported() { grep "^$1: " "$log" 2>/dev/null | tail -n1 | cut -d' ' -f2-; }
has_report() { [ "$(reported "$1")" = "$2" ]; }
card_drawn() { [ -n "$(reported card)" ]; }
window_up() {
  window="$(xdotool search --onlyvisible --name '^Quillnest app sheet$' 2>/dev/null | head -n1)"
  [ -n "$window" ]
}
# A second in which the program used next to no processor time: it has drawn what it had to.
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
quiet_second() {
  local before after
  before=$(ticks); sleep 1; after=$(ticks)
  [ $((after - before)) -le 5 ]
}

window=""
wait_for window_up || fail "no window titled 'Quillnest app sheet'"
wait_for has_report document parsed || fail "the document was not parsed"
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window" || true

xdotool key --clearmodifiers shift+alt+f
wait_for has_records 1 || fail "the store holds $(records) records after the first Format, not 1"
wait_for has_connections 1 || fail "$(connections) connections after the first Format, not 1"

# The sidebar's History card, in the middle of its title.
wait_for card_drawn || fail "the sheet found no History card in the sidebar"
read -r x0 y0 x1 y1 <<<"$(reported card)"
echo "$name: the History card's title is drawn at $x0,$y0 to $x1,$y1"
xdotool mousemove --window "$window" $(((x0 + x1) / 2)) $(((y0 + y1) / 2)) click 1
wait_for has_connections 2 || fail "the History page opened no connection of its own"
wait_for has_report history-rows 1 || fail "the History page does not list the one record"
for _ in $(seq 1 30); do
  quiet_second && break
done
import -window "$window" "$artefacts/$name-page.png"
echo "$name: History tab open; screenshot $artefacts/$name-page.png"

outside="$(sqlite3 "$db" 'select count(*) from history')"
echo "$name: sqlite3 from outside counted $outside record(s)"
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
after="$(sqlite3 "$db" 'SELECT count(*) FROM history')"
echo "$name: records after SIGKILL: $after"
[ "$after" = 2 ] || fail "$after records after SIGKILL, not 2"
