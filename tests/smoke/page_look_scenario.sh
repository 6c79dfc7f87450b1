#!/usr/bin/env bash
# The checks of page_look_smoke.sh on the idle window (see there): the sheet's last report says
# where it drew what, ink_probe says what those pixels of the window show.
# Usage: page_look_scenario.sh <window id> <program>; QN_SMOKE_ARTEFACTS, QN_LOOK_NAME,
# QN_LOOK_MODE and QN_INK_PROBE set.
set -euo pipefail
window="$1"
artefacts="$QN_SMOKE_ARTEFACTS"; name="$QN_LOOK_NAME"; probe="$QN_INK_PROBE"
log="$artefacts/$name.log"
fail() { echo "$name: $1"; exit 1; }
import -window "$window" "$artefacts/$name-checked.png"
echo "$name: screenshot of the window checked: $artefacts/$name-checked.png"

# The lines of the sheet's last report.
report="$(awk '/^report:$/ { n = 0; delete kept; next } { kept[++n] = $0 }
  END { for (i = 1; i <= n; i++) print kept[i] }' "$log")"
[ -n "$report" ] || fail "the sheet reported nothing"
area() { echo "$(($3 - $1))x$(($4 - $2))+$1+$2"; }

# A row cut with "…": the mark is drawn inside the row's clip rectangle, less than two rows'
# height from its right edge, and the pixels of the mark are three dots of one size, evenly
# spaced on one line (not a "?", a box or nothing). Where they stand in the row's height is the
# font's business: a Chinese interface centres them.
check_cut() {
  local what="$1" x0 y0 x1 y1 row0 row1 clip text dots wrong
  read -r _ x0 y0 x1 y1 row0 row1 clip text <<<"$2"
  [ "$x1" -le "$clip" ] || fail "$what: the … ends at $x1, past the edge at $clip"
  [ $((clip - x1)) -lt $((2 * (row1 - row0))) ] ||
    fail "$what: the … ends at $x1, $((clip - x1)) pixels before the edge at $clip"
  dots="$("$probe" "$window" marks "$(area "$x0" "$row0" "$x1" "$row1")")" ||
    fail "$what: the pixels could not be read"
  wrong="$(awk -v w=$((x1 - x0)) '
    { x0[NR] = $1; y0[NR] = $2; x1[NR] = $3; y1[NR] = $4; px[NR] = $5 }
    END {
      if (NR != 3) { print NR " marks, not 3 dots"; exit 1 }
      for (i = 1; i <= 3; i++) {
        if (x1[i] - x0[i] + 1 > w / 3 + 1 || y1[i] - y0[i] + 1 > w / 3 + 1) {
          print "mark " i " is no dot"; exit 1
        }
        if (px[i] > 2 * px[1] || px[1] > 2 * px[i]) { print "the dots differ in size"; exit 1 }
        if ((y0[i] + y1[i]) - (y0[1] + y1[1]) > 2 || (y0[1] + y1[1]) - (y0[i] + y1[i]) > 2) {
          print "the dots are not on one line"; exit 1
        }
      }
      gap1 = x0[2] - x0[1]; gap2 = x0[3] - x0[2]
      if (gap1 - gap2 > 1 || gap2 - gap1 > 1) { print "the dots are unevenly spaced"; exit 1 }
    }' <<<"$dots")" || fail "$what: $wrong: $dots"
  echo "$name: $what ends with … at $x0,$y0 (3 dots), $((clip - x1)) pixels before the edge"
}

if [ "$QN_LOOK_MODE" = diff-details ]; then
  cuts="$(grep '^cut: ' <<<"$report" || true)"
  # The selected row of the list ("<kind> · <path>"), and below it the path line and the old
  # and new values.
  list="$(grep '·' <<<"$cuts" | grep -F 'orders.region.quarterly' | head -n1 || true)"
  path="$(grep -v '·' <<<"$cuts" | grep -F 'orders.region.quarterly' | head -n1 || true)"
  old="$(grep -E '^cut: ([0-9]+ ){7}-"the' <<<"$cuts" | head -n1 || true)"
  new="$(grep -E '^cut: ([0-9]+ ){7}\+"中文的新值' <<<"$cuts" | head -n1 || true)"
  [ -n "$list" ] || fail "the selected difference is not cut with …"
  [ -n "$path" ] || fail "the path is not cut with …"
  [ -n "$old" ] || fail "the old value is not cut with …"
  [ -n "$new" ] || fail "the new value is not cut with …"
  check_cut "the selected difference" "$list"
  check_cut "the path" "$path"
  check_cut "the old value" "$old"
  check_cut "the new value" "$new"
else
  missing="$(grep '^token-missing: ' <<<"$report" || true)"
  [ -z "$missing" ] || fail "parts of the sample not drawn: $missing"
  candidates=()
  while read -r _ kind r g b; do
    candidates+=("$kind=$r,$g,$b")
  done < <(grep '^colour: ' <<<"$report")
  [ "${#candidates[@]}" -ge 6 ] || fail "the sheet reported ${#candidates[@]} colours"
  checked=0
  while read -r _ kind x0 y0 x1 y1 text; do
    read -r best second pixels <<<"$("$probe" "$window" colour \
      "$(area $((x0 - 1)) $((y0 - 1)) $((x1 + 1)) $((y1 + 1)))" "${candidates[@]}")" ||
      fail "the pixels of $text could not be read"
    echo "$name: $kind $text is drawn in the $best colour ($pixels pixels; next closest $second)"
    if [ "$kind" = comment ]; then
      # A comment is no value: none of the colours of keys, strings, numbers and literals.
      case "$best" in key | string | number | literal) fail "the comment $text is coloured as a $best" ;; esac
    else
      [ "$best" = "$kind" ] || fail "the $kind $text is coloured as a $best"
    fi
    checked=$((checked + 1))
  done < <(grep '^token: ' <<<"$report")
  [ "$checked" -gt 0 ] || fail "no part of the sample was reported"
fi
