#!/usr/bin/env bash
# A converted output saved from the real window through a stand-in `zenity` first on PATH:
# app.config.json5 (comments, unquoted keys) on the JSON5 page, its Convert button, Ctrl+S. The
# dialog offers app.config.json in the source's folder, the JSON lands at the path it answers
# with, and the .json5 source stays byte for byte as it was (convert-save.png). Then Ctrl+S
# answered with the source's own path puts the JSON there (convert-save-over-source.png: the tab
# marked modified), and Ctrl+S again writes the .json5 back as it was (convert-save-back.png).
# Usage: convert_save_smoke.sh <close_window helper> <artefact dir> <program>
set -euo pipefail
. "$(dirname "$0")/fresh_dirs.sh"
close_window="$1"; artefacts="$2"; program="$3"
data="$(fresh_dir data)"
work="$(fresh_dir work)"
mkdir -p "$data/korvex/Quillnest/config" "$data/korvex/Quillnest/data/state" "$work/bin" \
  "$work/docs" "$work/out"
printf '{\n  "locale": "en-US",\n  "theme": "light"\n}\n' \
  >"$data/korvex/Quillnest/config/settings.json"
printf '{\n  "width": 1200.0,\n  "height": 800.0,\n  "maximized": false\n}\n' \
  >"$data/korvex/Quillnest/data/state/window.json"
cat >"$work/docs/app.config.json5" <<'JSON5'
// The settings of the app
{
  name: 'app', /* shown in the title */
  port: 8080,
  tags: ['a', 'b',],
}
JSON5
cp "$work/docs/app.config.json5" "$work/original.json5"
# The stand-in dialog: records its arguments and answers with the path in "answer".
cat >"$work/bin/zenity" <<SH
#!/bin/sh
printf '%s\n' "\$*" >> "$work/zenity.log"
cat "$work/answer"
SH
chmod +x "$work/bin/zenity"
export PATH="$work/bin:$PATH"
export XDG_DATA_HOME_FOR_SMOKE="$data"
export QN_SMOKE_EXPECT_SIZE=1200x800
export QN_SMOKE_ARTEFACTS="$artefacts" QN_SMOKE_CONVERT_SAVE_WORK="$work"
export QN_SMOKE_SCENARIO="$(dirname "$0")/convert_save_scenario.sh"
exec "$(dirname "$0")/smoke.sh" "$close_window" "$artefacts" convert-save Quillnest "$program" \
  "$work/docs/app.config.json5"
