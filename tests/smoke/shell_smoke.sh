#!/usr/bin/env bash
# The program's own window: started with prepared settings (English) and a saved window of 1200
# by 800, checked for that size, started a second time meanwhile (which must hand over and end),
# then closed.
# Usage: shell_smoke.sh <close_window helper> <artefact dir> <program>
set -euo pipefail
. "$(dirname "$0")/fresh_dirs.sh"
close_window="$1"; artefacts="$2"; program="$3"
data="$(fresh_dir data)"
mkdir -p "$data/korvex/Quillnest/config" "$data/korvex/Quillnest/data/state"
printf '{\n  "locale": "en-US"\n}\n' >"$data/korvex/Quillnest/config/settings.json"
printf '{\n  "width": 1200.0,\n  "height": 800.0,\n  "maximized": false\n}\n' \
  >"$data/korvex/Quillnest/data/state/window.json"
docs="$(fresh_dir docs)"
printf '{"handed": "over"}\n' >"$docs/shell-second.json"
export XDG_DATA_HOME_FOR_SMOKE="$data"
export QN_SMOKE_EXPECT_SIZE=1200x800
export QN_SMOKE_SECOND_START="$docs/shell-second.json"
exec "$(dirname "$0")/smoke.sh" "$close_window" "$artefacts" shell Quillnest "$program"
