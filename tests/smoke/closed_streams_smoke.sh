#!/usr/bin/env bash
# The program started with its standard descriptors 0 to 2 closed: the window opens, idles and
# closes as usual, and the three are open on /dev/null (the log is written there, never into the
# X connection).
# Usage: closed_streams_smoke.sh <close_window helper> <artefact dir> <program>
set -euo pipefail
. "$(dirname "$0")/fresh_dirs.sh"
close_window="$1"; artefacts="$2"; program="$3"
data="$(fresh_dir data)"
mkdir -p "$data/korvex/Quillnest/config"
printf '{\n  "locale": "en-US"\n}\n' >"$data/korvex/Quillnest/config/settings.json"
export XDG_DATA_HOME_FOR_SMOKE="$data"
export QN_SMOKE_CLOSED_STREAMS=1
exec "$(dirname "$0")/smoke.sh" "$close_window" "$artefacts" closed-streams Quillnest "$program"
