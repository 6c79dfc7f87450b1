#!/usr/bin/env bash
# Large texts on the clipboard of the real window: a minified document of about 25 MiB (more
# than one X request can carry) opened in quillnest beside a small one, minified, copied with Ctrl+Shift+C and read
# back whole by another X client; see clipboard_scenario.sh for the steps.
# Usage: clipboard_smoke.sh <close_window helper> <artefact dir> <program> <clipboard_reader>
# Exit 77 (skipped) when xvfb-run or xclip is not there.
set -euo pipefail
for tool in xvfb-run xclip; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool not found: smoke test skipped"
    exit 77
  fi
done
. "$(dirname "$0")/fresh_dirs.sh"
close_window="$1"; artefacts="$2"; program="$3"; reader="$4"
data="$(fresh_dir data)"
docs="$(fresh_dir docs)"
mkdir -p "$data/korvex/Quillnest/config" "$data/korvex/Quillnest/data/state" "$docs"
printf '{\n  "locale": "en-US"\n}\n' >"$data/korvex/Quillnest/config/settings.json"
printf '{\n  "width": 1200.0,\n  "height": 800.0,\n  "maximized": false\n}\n' \
  >"$data/korvex/Quillnest/data/state/window.json"
# Already minified, plain keys only: minifying gives the same bytes back.
awk 'BEGIN {
  printf "{\"items\":["
  for (i = 0; i < 360000; i++) {
    if (i) printf ","
    printf "{\"id\":%d,\"name\":\"条目-%d\",\"tags\":[\"a\",\"b\"],\"ok\":true,\"v\":%d.5}", i, i, i % 97
  }
  printf "]}"
}' >"$docs/large.json"
printf '{ "small": [1, 2, 3], "name": "小" }\n' >"$docs/small.json"
size="$(stat -c %s "$docs/large.json")"
[ "$size" -gt $((24 * 1024 * 1024)) ] || { echo "clipboard: the document has only $size bytes"; exit 1; }

export XDG_DATA_HOME_FOR_SMOKE="$data"
export QN_SMOKE_FILES="$docs" QN_SMOKE_ARTEFACTS="$artefacts" QN_SMOKE_CLIPBOARD_READER="$reader"
export QN_SMOKE_SCENARIO="$(dirname "$0")/clipboard_scenario.sh"
exec "$(dirname "$0")/smoke.sh" "$close_window" "$artefacts" clipboard Quillnest \
  "$program" "$docs/small.json" "$docs/large.json"
