# Sourced by the smoke scripts. Every run gets folders of its own (data, cache, the runtime
# folder with the single-instance lock, work files) under one temporary folder made with
# mktemp -d and removed when the run ends, so that two runs at once never share them.
# Screenshots and logs still go to the artefacts folder.
#   fresh_dir <name>: prints a new empty folder (0700) for this run.
# The script that made the temporary folder removes it; smoke.sh takes that over when the script
# handed itself over to it with exec (the same process), and hands it on into xvfb-run.
if [ -z "${QN_SMOKE_TMP:-}" ]; then
  QN_SMOKE_TMP="$(mktemp -d "${TMPDIR:-/tmp}/qn-smoke.XXXXXXXX")"
  export QN_SMOKE_TMP QN_SMOKE_TMP_OWNER="$$"
  trap 'rm -rf "$QN_SMOKE_TMP"' EXIT
fi
fresh_dir() { mktemp -d "$QN_SMOKE_TMP/$1.XXXXXX"; }
