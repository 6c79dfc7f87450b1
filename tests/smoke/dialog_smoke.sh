#!/usr/bin/env bash
# File dialogs of the real window, shown by a stand-in `zenity` first on PATH:
# - Save As whose dialog answers only after 4 s: the "Saved to" toast shows in the frame that
#   writes the file (dialog-saved.png) and goes no sooner than 3 s after the file's time of
#   change;
# - the Open dialog held open while "xyz" and Ctrl+T are typed over the window, then cancelled:
#   nothing of that reaches the page (dialog-no-replay.png; Ctrl+S then writes the document
#   unchanged, without a further dialog).
# Usage: dialog_smoke.sh <close_window helper> <artefact dir> <program> <toast_watch helper>
set -euo pipefail
. "$(dirname "$0")/fresh_dirs.sh"
close_window="$1"; artefacts="$2"; program="$3"; toast_watch="$4"
data="$(fresh_dir data)"
work="$(fresh_dir work)"
mkdir -p "$data/korvex/Quillnest/config" "$data/korvex/Quillnest/data/state" "$work/bin" \
  "$work/docs"
printf '{\n  "locale": "en-US",\n  "theme": "light"\n}\n' \
  >"$data/korvex/Quillnest/config/settings.json"
printf '{\n  "width": 1200.0,\n  "height": 800.0,\n  "maximized": false\n}\n' \
  >"$data/korvex/Quillnest/data/state/window.json"
printf '{"a": 1}' >"$work/docs/doc.json"
# The stand-in dialog: held open while the file "hold" exists, until "release" appears, and
# then cancelled; otherwise open for 4 s, then answering with the path in "answer".
cat >"$work/bin/zenity" <<SH
#!/bin/sh
printf '%s\n' "\$*" >> "$work/zenity.log"
if [ -e "$work/hold" ]; then
  while [ ! -e "$work/release" ]; do sleep 0.1; done
  touch "$work/closed"
  exit 1
fi
sleep 4
cat "$work/answer"
SH
chmod +x "$work/bin/zenity"
export PATH="$work/bin:$PATH"
export XDG_DATA_HOME_FOR_SMOKE="$data"
export QN_SMOKE_EXPECT_SIZE=1200x800
export QN_SMOKE_ARTEFACTS="$artefacts" QN_SMOKE_DIALOG_WORK="$work" QN_SMOKE_TOAST_WATCH="$toast_watch"
export QN_SMOKE_SCENARIO="$(dirname "$0")/dialog_scenario.sh"
exec "$(dirname "$0")/smoke.sh" "$close_window" "$artefacts" dialog Quillnest "$program" \
  "$work/docs/doc.json"
