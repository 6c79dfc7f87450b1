#!/usr/bin/env bash
# The download check of the icon font: the right digest passes, a wrong one or a missing file
# fails with a message that names the file.
set -euo pipefail
verify="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf abc >"$work/package.tgz"
# sha512 of "abc"
good='sha512-3a81oZNherrMQXNJriBBMRLm+k6JqX6iCp7u5ktV05ohkpkqJ0/BqDa6PCOj/uu9RU1EI2Q86A4qmslPpUyknw=='
"$verify" "$work/package.tgz" "$good"
printf abd >"$work/package.tgz"
if "$verify" "$work/package.tgz" "$good" 2>"$work/err"; then
  echo "a changed file passed the check" >&2
  exit 1
fi
grep -q "integrity check failed for $work/package.tgz: expected $good, got sha512-" "$work/err"
if "$verify" "$work/missing.tgz" "$good" 2>"$work/err"; then
  echo "a missing file passed the check" >&2
  exit 1
fi
grep -q "missing" "$work/err"
