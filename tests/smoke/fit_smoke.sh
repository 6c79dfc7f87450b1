#!/usr/bin/env bash
# The smallest window the program allows (900 by 600) at the largest zoom (130 %), in one
# language, with 30 records in the history store (prepared with sqlite3).
#   windows: Settings, About and Keyboard shortcuts opened one after another from the command
#     bar (fit-<locale>-settings.png, -about.png, -shortcuts.png), then Settings pressed again
#     while the others cover it (-settings-front.png). The buttons are found in a screenshot of
#     the top bar (-bar.png); all nine items of the command bar must stand right of the search
#     box, Keyboard shortcuts ending at the window's right edge.
#   history: the sidebar's History card clicked: the page with the 30 records
#     (fit-<locale>-history.png).
# Usage: fit_smoke.sh <close_window helper> <artefact dir> <program> <locale> windows|history
# QN_FIT_THEME=dark: the same in the dark theme (light by default).
set -euo pipefail
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v sqlite3 >/dev/null 2>&1; then
  echo "xvfb-run or sqlite3 not found: smoke test skipped"
  exit 77
fi
. "$(dirname "$0")/fresh_dirs.sh"
close_window="$1"; artefacts="$2"; program="$3"; locale="$4"; part="$5"
name="fit-$locale-$part"
data="$(fresh_dir data)"
mkdir -p "$data/korvex/Quillnest/config" "$data/korvex/Quillnest/data/state"
cat >"$data/korvex/Quillnest/config/settings.json" <<JSON
{
  "locale": "$locale",
  "theme": "${QN_FIT_THEME:-light}",
  "fontScale": 1.3,
  "history": {"enabled": true, "maxRecords": 50}
}
JSON
printf '{\n  "width": 900.0,\n  "height": 600.0,\n  "maximized": false\n}\n' \
  >"$data/korvex/Quillnest/data/state/window.json"
# The store's own table; the program adds nothing to an existing one.
{
  echo "CREATE TABLE history (id INTEGER PRIMARY KEY AUTOINCREMENT, tool TEXT NOT NULL,"
  echo "  title TEXT NOT NULL, content TEXT NOT NULL DEFAULT '', blob_path TEXT,"
  echo "  byte_len INTEGER NOT NULL, created_at INTEGER NOT NULL);"
  echo "CREATE INDEX history_tool_id ON history(tool, id DESC);"
  tools=(parse minify json5 convert)
  for i in $(seq 1 30); do
    tool="${tools[$((i % 4))]}"
    # The newest records come first: a very long title and one with a line break among them.
    title="'orders-$i.json'"
    [ "$i" -eq 29 ] && title="'客戶資料 $i 號：一個很長很長的標題，會在表格裡被截斷，不會跑到時間和大小的欄位，也不會跑到還原按鈕下面 customers-export-$(printf 'x%.0s' $(seq 1 200)).json'"
    [ "$i" -eq 27 ] && title="'two lines' || char(10) || 'second line' || char(9) || 'tab'"
    echo "INSERT INTO history (tool, title, content, byte_len, created_at)"
    echo "  VALUES ('$tool', $title, '{\"n\": $i}', $((i * 1536)), $((1765000000 + i * 3600)));"
  done
} | sqlite3 "$data/korvex/Quillnest/data/history.db"

export XDG_DATA_HOME_FOR_SMOKE="$data" QN_SMOKE_ARTEFACTS="$artefacts" QN_FIT_NAME="$name"
export QN_FIT_PART="$part" QN_SMOKE_EXPECT_SIZE=900x600
export QN_SMOKE_SCENARIO="$(dirname "$0")/fit_scenario.sh"
exec "$(dirname "$0")/smoke.sh" "$close_window" "$artefacts" "$name" Quillnest "$program"
