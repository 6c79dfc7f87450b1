#!/usr/bin/env bash
# verify-integrity.sh FILE INTEGRITY: succeeds when FILE's sha512 is the npm integrity string
# INTEGRITY ("sha512-" and the digest in base64); otherwise says what differs and fails.
set -euo pipefail
file="$1"
expected="$2"
if [ ! -f "$file" ]; then
  echo "integrity check failed: $file is missing" >&2
  exit 1
fi
hex="$(sha512sum "$file" | cut -d' ' -f1)"
# The digest's bytes from its hex form, then base64 as npm writes it.
actual="sha512-$(printf '%b' "$(sed 's/../\\x&/g' <<<"$hex")" | base64 -w0)"
if [ "$actual" != "$expected" ]; then
  echo "integrity check failed for $file: expected $expected, got $actual" >&2
  exit 1
fi
