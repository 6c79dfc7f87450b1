#!/usr/bin/env bash
# The top bar of the real window in English with four recent files, one name holding a line
# break (prepared settings, a saved window of 1200 by 800): the recent-files list opened
# (topbar-recent.png, the line break shown as "↵"), the Settings window
# after a click on Settings (topbar-settings.png), the same after "繁體中文" was chosen in it
# (topbar-settings-zh-tw.png, and "zh-TW" in settings.json), and the shortcuts window after
# Ctrl+/ (topbar-shortcuts.png); topbar-language.png shows the open language list. Last, under
# a German keyboard layout, Ctrl+Shift+0 (which types Ctrl+=) zooms in to 115 %
# (topbar-zoom-de.png).
# Usage: topbar_smoke.sh <close_window helper> <artefact dir> <program>
set -euo pipefail
. "$(dirname "$0")/fresh_dirs.sh"
close_window="$1"; artefacts="$2"; program="$3"
data="$(fresh_dir data)"
docs="$(fresh_dir docs)"
mkdir -p "$data/korvex/Quillnest/config" "$data/korvex/Quillnest/data/state" "$docs"
cat >"$data/korvex/Quillnest/config/settings.json" <<JSON
{
  "locale": "en-US",
  "recentFiles": ["$docs/orders.json", "$docs/config/app.json5", "$docs/report##final.json",
                  "$docs/two\nlines.json"]
}
JSON
printf '{\n  "width": 1200.0,\n  "height": 800.0,\n  "maximized": false\n}\n' \
  >"$data/korvex/Quillnest/data/state/window.json"
export XDG_DATA_HOME_FOR_SMOKE="$data"
export QN_SMOKE_EXPECT_SIZE=1200x800
export QN_SMOKE_ARTEFACTS="$artefacts"
export QN_SMOKE_SCENARIO="$(dirname "$0")/topbar_scenario.sh"
exec "$(dirname "$0")/smoke.sh" "$close_window" "$artefacts" topbar Quillnest "$program"
