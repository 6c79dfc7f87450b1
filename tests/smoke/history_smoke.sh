#!/usr/bin/env bash
# History in the real program: quillnest, with history on, is started with orders.json and
# users.json; each is formatted with Shift+Alt+F (Ctrl+Tab between them) and the two records
# are in the store (screenshot history-formatted.png). A click on the sidebar's History card
# then opens the History tab, which lists both records with tool, title, local time, size,
# Restore and Delete (screenshot history-page.png).
# Usage: history_smoke.sh <close_window helper> <artefact dir> <program>
set -euo pipefail
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run not found: smoke test skipped"
  exit 77
fi
. "$(dirname "$0")/fresh_dirs.sh"
close_window="$1"; artefacts="$2"; program="$3"
here="$(dirname "$0")"
data="$(fresh_dir data)"
docs="$(fresh_dir docs)"
mkdir -p "$data/korvex/Quillnest/config" "$data/korvex/Quillnest/data/state" "$docs"
printf '{\n  "locale": "en-US",\n  "history": {"enabled": true, "maxRecords": 50}\n}\n' \
  >"$data/korvex/Quillnest/config/settings.json"
printf '{\n  "width": 1200.0,\n  "height": 760.0,\n  "maximized": false\n}\n' \
  >"$data/korvex/Quillnest/data/state/window.json"
printf '{"orders":[{"id":1,"total":9.5},{"id":2,"total":120}]}\n' >"$docs/orders.json"
printf '{"users":[{"name":"Ada","roles":["admin","dev"]},{"name":"林","roles":[]}]}\n' \
  >"$docs/users.json"
db="$data/korvex/Quillnest/data/history.db"

export XDG_DATA_HOME_FOR_SMOKE="$data" QN_SMOKE_ARTEFACTS="$artefacts" QN_SMOKE_HISTORY_DB="$db"
QN_SMOKE_SCENARIO="$here/history_scenario.sh" \
  "$here/smoke.sh" "$close_window" "$artefacts" history-real Quillnest \
  "$program" "$docs/orders.json" "$docs/users.json"

records="$(sqlite3 -readonly "$db" 'SELECT tool || " " || title FROM history ORDER BY id')"
echo "history: records in the store:"
echo "$records"
[ "$records" = "$(printf 'parse users.json\nparse orders.json')" ] || {
  echo "history: expected the records of users.json and orders.json"; exit 1; }

echo "history: screenshot of the History tab $artefacts/history-page.png"
