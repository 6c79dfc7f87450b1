#!/usr/bin/env bash
# Checks that an executable was linked the hardened way: read-only relocations bound at start
# (GNU_RELRO with BIND_NOW), a stack protector, and fortified libc calls.
set -euo pipefail
exe="$1"
status=0
fail() {
  echo "check-hardening: $exe: $1" >&2
  status=1
}
# Whole outputs first: `grep -q` on a pipe may end the reader early, which pipefail reports.
segments="$(readelf -lW "$exe")"
dynamic="$(readelf -dW "$exe")"
symbols="$(readelf --dyn-syms -W "$exe")"
grep -q 'GNU_RELRO' <<<"$segments" || fail "no GNU_RELRO segment (-z relro)"
grep -Eq 'BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || fail "no BIND_NOW (-z now)"
grep -q '__stack_chk_fail' <<<"$symbols" || fail "no __stack_chk_fail (-fstack-protector-strong)"
fortified="$(grep -Eo '__[a-z0-9_]+_chk' <<<"$symbols" | grep -v '^__stack_chk' || true)"
[ -n "$fortified" ] || fail "no fortified libc calls (-D_FORTIFY_SOURCE=2)"
exit "$status"
