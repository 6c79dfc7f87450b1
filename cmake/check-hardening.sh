#!/usr/bin/env bash
# Checks that an executable was linked the hardened way: read-only relocations bound at start
# (GNU_RELRO with BIND_NOW), a stack protector, fortified libc calls, and on x86-64 the
# control-flow marks (IBT and SHSTK) with a landing pad wherever the loader enters the program.
# Usage: check-hardening.sh <executable> [<static library>...]; the libraries linked into it are
# checked too, object by object, since the linker is told the marks the system's start files lack.
set -euo pipefail
exe="$1"
shift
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

# The code at an address starts with endbr64 (f3 0f 1e fa).
starts_with_endbr64() {
  local code
  code="$(objdump -d --start-address="$1" --stop-address="$(($1 + 4))" "$exe")"
  grep -Eq '^ +[0-9a-f]+:\s+f3 0f 1e fa' <<<"$code"
}
header="$(readelf -hW "$exe")"
if grep -Eq 'Machine:\s+Advanced Micro Devices X86-64' <<<"$header"; then
  notes="$(readelf -nW "$exe")"
  features="$(grep -E 'x86 feature:' <<<"$notes" || true)"
  grep -q 'IBT' <<<"$features" || fail "no IBT in the x86 feature note (-fcf-protection)"
  grep -q 'SHSTK' <<<"$features" || fail "no SHSTK in the x86 feature note (-fcf-protection)"
  # Where the loader branches in: the entry point, DT_INIT and DT_FINI.
  entry="$(grep -Eo 'Entry point address:\s+0x[0-9a-f]+' <<<"$header" | grep -Eo '0x[0-9a-f]+')"
  entries=("entry point $entry")
  for tag in INIT FINI; do
    address="$(grep -E "\(${tag}\)" <<<"$dynamic" | grep -Eo '0x[0-9a-f]+$' || true)"
    if [ -n "$address" ]; then
      entries+=("DT_$tag $address")
    fi
  done
  for item in "${entries[@]}"; do
    starts_with_endbr64 "${item##* }" || fail "the ${item% *} at ${item##* } has no endbr64"
  done
  for library in "$@"; do
    unmarked="$(readelf -nW "$library" | awk '
      /^File: / { if (name != "" && !marked) print name; name = $2; marked = 0 }
      /x86 feature: IBT, SHSTK/ { marked = 1 }
      END { if (name != "" && !marked) print name }')"
    [ -z "$unmarked" ] || fail "objects without IBT and SHSTK: $(tr '\n' ' ' <<<"$unmarked")"
  done
fi
exit "$status"
