#!/usr/bin/env bash
# The program's own window in the dark theme at 115 % (prepared settings) and at its saved size
# of 1200 by 800 points; with a dpi argument the X server's resources say Xft.dpi: <dpi> first, so
# the window draws on a HiDPI screen.
# Usage: theme_smoke.sh <close_window helper> <artefact dir> <program> <name> [dpi]
set -euo pipefail
. "$(dirname "$0")/fresh_dirs.sh"
close_window="$1"; artefacts="$2"; program="$3"; name="$4"; dpi="${5:-}"
data="$(fresh_dir data)"
mkdir -p "$data/korvex/Quillnest/config" "$data/korvex/Quillnest/data/state"
printf '{\n  "locale": "en-US",\n  "theme": "dark",\n  "fontScale": 1.15\n}\n' \
  >"$data/korvex/Quillnest/config/settings.json"
printf '{\n  "width": 1200.0,\n  "height": 800.0,\n  "maximized": false\n}\n' \
  >"$data/korvex/Quillnest/data/state/window.json"
export XDG_DATA_HOME_FOR_SMOKE="$data"
export QN_SMOKE_EXPECT_SIZE=1200x800
if [ -n "$dpi" ]; then
  if ! command -v xrdb >/dev/null 2>&1; then
    echo "xrdb not found: smoke test skipped"
    exit 77
  fi
  export QN_SMOKE_XRDB="Xft.dpi: $dpi"
  # Sizes are points: the saved 1200 by 800 take dpi / 96 pixels each, on a screen that fits.
  export QN_SMOKE_EXPECT_SIZE="$((1200 * dpi / 96))x$((800 * dpi / 96))"
  export QN_SMOKE_SCREEN="$((1200 * dpi / 96 + 200))x$((800 * dpi / 96 + 200))x24"
fi
exec "$(dirname "$0")/smoke.sh" "$close_window" "$artefacts" "$name" Quillnest "$program"
