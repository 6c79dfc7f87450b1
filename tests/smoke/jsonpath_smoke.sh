#!/usr/bin/env bash
# The JSONPath page of the program's own application object in the smallest window (900 by
# 600) at the largest zoom, in one language, over a document with a string of 1 MB:
#   jsonpath-<locale>-count.png    after $..n: the count of three matches beside Run;
#   jsonpath-<locale>-running.png  after a search whose pattern keeps the matcher busy for
#                                  seconds: the count's place says the query is running;
#   jsonpath-<locale>-other.png    a second after a click on the sidebar's Encoding Tools while
#                                  that query runs: the window answered, the page changed.
# Usage: jsonpath_smoke.sh <close_window helper> <artefact dir> <app sheet> <locale>
set -euo pipefail
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run not found: smoke test skipped"
  exit 77
fi
. "$(dirname "$0")/fresh_dirs.sh"
close_window="$1"; artefacts="$2"; sheet="$3"; locale="$4"
name="jsonpath-$locale"
data="$(fresh_dir data)"
docs="$(fresh_dir docs)"
mkdir -p "$data/korvex/Quillnest/config" "$docs"
printf '{\n  "locale": "%s",\n  "fontScale": 1.3,\n  "theme": "light"\n}\n' "$locale" \
  >"$data/korvex/Quillnest/config/settings.json"
{
  printf '{"items": [{"n": 1, "name": "Ada"}, {"n": 2, "name": "林"}, {"n": 3}], "s": "'
  { LC_ALL=C tr -dc 'ab' </dev/urandom || true; } | head -c 1000000
  printf '"}\n'
} >"$docs/orders-with-long-strings.json"
export XDG_DATA_HOME_FOR_SMOKE="$data" QN_SMOKE_ARTEFACTS="$artefacts" QN_JSONPATH_NAME="$name"
export QN_JSONPATH_LOCALE="$locale" QN_SMOKE_EXPECT_SIZE=900x600
export QN_SMOKE_SCENARIO="$(dirname "$0")/jsonpath_scenario.sh"
exec "$(dirname "$0")/smoke.sh" "$close_window" "$artefacts" "$name" "Quillnest app sheet" \
  "$sheet" jsonpath "$docs/orders-with-long-strings.json"
