#!/usr/bin/env bash
# Work is not lost in the real window: a document formatted, then edited, then saved with
# Ctrl+S holds the edit on disk (screenshot integrity-saved.png).
# Usage: integrity_smoke.sh <close_window helper> <artefact dir> <program>
set -euo pipefail
. "$(dirname "$0")/fresh_dirs.sh"
close_window="$1"; artefacts="$2"; program="$3"
data="$(fresh_dir data)"
docs="$(fresh_dir docs)"
mkdir -p "$data/korvex/Quillnest/config" "$data/korvex/Quillnest/data/state" "$docs"
printf '{\n  "locale": "en-US",\n  "history": {"enabled": false}\n}\n' \
  >"$data/korvex/Quillnest/config/settings.json"
printf '{\n  "width": 1200.0,\n  "height": 800.0,\n  "maximized": false\n}\n' \
  >"$data/korvex/Quillnest/data/state/window.json"
printf '{"a":1}' >"$docs/edit.json"
export XDG_DATA_HOME_FOR_SMOKE="$data"
export QN_SMOKE_FILES="$docs" QN_SMOKE_ARTEFACTS="$artefacts"
export QN_SMOKE_SCENARIO="$(dirname "$0")/integrity_scenario.sh"
exec "$(dirname "$0")/smoke.sh" "$close_window" "$artefacts" integrity Quillnest \
  "$program" "$docs/edit.json"
