#!/usr/bin/env bash
# The result pane's views of a sample document opened in a Parse tab, as the program opens a
# file given on its command line: the Tree view with $.items expanded (views-tree.png) or the
# Table view of the same document (views-table.png).
# Usage: views_smoke.sh <close_window helper> <artefact dir> <app sheet> tree|table
set -euo pipefail
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run not found: smoke test skipped"
  exit 77
fi
. "$(dirname "$0")/fresh_dirs.sh"
close_window="$1"; artefacts="$2"; sheet="$3"; view="$4"
data="$(fresh_dir data)"
docs="$(fresh_dir docs)"
mkdir -p "$data/korvex/Quillnest/config" "$docs"
printf '{\n  "locale": "en-US"\n}\n' >"$data/korvex/Quillnest/config/settings.json"
cat >"$docs/sample.json" <<'JSON'
{
  "name": "Quillnest sample",
  "version": 3,
  "released": true,
  "items": [
    {"id": 1, "name": "Ada", "price": 12.5, "tags": ["admin", "dev"]},
    {"id": 2, "name": "林", "price": 7, "tags": []},
    {"id": 3, "name": "Grace", "price": null, "tags": ["ops"]}
  ],
  "owner": {"name": "Korvex", "email": "team@example.com"},
  "first name": "spaces in a key",
  "note": null
}
JSON
export XDG_DATA_HOME_FOR_SMOKE="$data"
"$(dirname "$0")/smoke.sh" "$close_window" "$artefacts" "views-$view" "Quillnest app sheet" \
  "$sheet" "$view" "$docs/sample.json"

shown="$(grep '^row: ' "$artefacts/views-$view.log" || true)"
if [ "$view" = tree ]; then
  expected='row: $.name
row: $.version
row: $.released
row: $.items
row: $.items[0]
row: $.items[1]
row: $.items[2]
row: $.owner
row: $["first name"]
row: $.note'
else
  expected='row: name string
row: version number
row: released boolean
row: items array
row: owner object
row: first name string
row: note null'
fi
[ "$shown" = "$expected" ] || { echo "views-$view: the rows shown were:"; echo "$shown"; exit 1; }
echo "views-$view: rows as expected; screenshot $artefacts/views-$view.png"
