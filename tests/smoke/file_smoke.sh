#!/usr/bin/env bash
# Files in and out of the real window: started with a.json and b.json5, started a second time
# with c.json (which hands it over and ends), woken by a pointer move so that it opens c.json,
# then Ctrl+S: c.json is written anew through a temporary file and the success toast shows the
# saved path (screenshot files-saved.png).
# Usage: file_smoke.sh <close_window helper> <artefact dir> <program>
set -euo pipefail
. "$(dirname "$0")/fresh_dirs.sh"
close_window="$1"; artefacts="$2"; program="$3"
data="$(fresh_dir data)"
docs="$(fresh_dir docs)"
mkdir -p "$data/korvex/Quillnest/config" "$data/korvex/Quillnest/data/state" "$docs"
printf '{\n  "locale": "en-US"\n}\n' >"$data/korvex/Quillnest/config/settings.json"
printf '{\n  "width": 1200.0,\n  "height": 800.0,\n  "maximized": false\n}\n' \
  >"$data/korvex/Quillnest/data/state/window.json"
printf '{"a": 1}\n' >"$docs/a.json"
printf '{b: 2, /* five */}\n' >"$docs/b.json5"
printf '{\n  "c": [1, 2, 3],\n  "name": "数据"\n}\n' >"$docs/c.json"
export XDG_DATA_HOME_FOR_SMOKE="$data"
export QN_SMOKE_FILES="$docs" QN_SMOKE_ARTEFACTS="$artefacts"
export QN_SMOKE_SCENARIO="$(dirname "$0")/file_scenario.sh"
exec "$(dirname "$0")/smoke.sh" "$close_window" "$artefacts" files Quillnest \
  "$program" "$docs/a.json" "$docs/b.json5"
