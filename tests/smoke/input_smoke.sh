#!/usr/bin/env bash
# Input as X11 delivers it, in the real window: instant clicks (press and release in one poll)
# and keys typed without delay, on a small English document of a 1200 by 800 window:
# - Ctrl+F and typing at once fill the find field and leave the document as it was
#   (input-find.png, and the file saved by Ctrl+S unchanged);
# - a click under the text and typing at once append to it (input-append.png, and the file);
# - a click on Format shows the result with no further input (input-format.png: the window
#   drawn then equals the one drawn after a later pointer move), and the window then idles.
# Usage: input_smoke.sh <close_window helper> <artefact dir> <program>
set -euo pipefail
. "$(dirname "$0")/fresh_dirs.sh"
close_window="$1"; artefacts="$2"; program="$3"
data="$(fresh_dir data)"
docs="$(fresh_dir docs)"
mkdir -p "$data/korvex/Quillnest/config" "$data/korvex/Quillnest/data/state" "$docs"
printf '{"locale": "en-US"}\n' >"$data/korvex/Quillnest/config/settings.json"
printf '{\n  "width": 1200.0,\n  "height": 800.0,\n  "maximized": false\n}\n' \
  >"$data/korvex/Quillnest/data/state/window.json"
printf '{"name":"Ada","tags":[1,2]}' >"$docs/doc.json"
export XDG_DATA_HOME_FOR_SMOKE="$data"
export QN_SMOKE_EXPECT_SIZE=1200x800
export QN_SMOKE_ARTEFACTS="$artefacts"
export QN_SMOKE_DOCUMENT="$docs/doc.json"
export QN_SMOKE_SCENARIO="$(dirname "$0")/input_scenario.sh"
exec "$(dirname "$0")/smoke.sh" "$close_window" "$artefacts" input Quillnest "$program" \
  "$docs/doc.json"
