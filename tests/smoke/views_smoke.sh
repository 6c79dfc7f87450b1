#!/usr/bin/env bash
# The result pane's views of a sample document opened in a Parse tab, as the program opens a
# file given on its command line: the Tree view with $.items expanded (views-tree.png) or the
# Table view of the same document (views-table.png).
# Usage: views_smoke.sh <close_window helper> <artefact dir> <app sheet> tree|table
set -euo pipefail
close_window="$1"; artefacts="$2"; sheet="$3"; view="$4"
data="$artefacts/views-$view-data"
docs="$artefacts/views-docs"
rm -rf "$data"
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
exec "$(dirname "$0")/smoke.sh" "$close_window" "$artefacts" "views-$view" "Quillnest app sheet" \
  "$sheet" "$view" "$docs/sample.json"
