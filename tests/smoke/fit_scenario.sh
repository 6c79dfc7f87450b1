#!/usr/bin/env bash
# The steps of fit_smoke.sh inside the running window (see there).
# Usage: fit_scenario.sh <window id> <program>; QN_SMOKE_ARTEFACTS, QN_FIT_NAME, QN_FIT_PART set.
set -euo pipefail
window="$1"
artefacts="$QN_SMOKE_ARTEFACTS"; name="$QN_FIT_NAME"
width=900
# The middle of the top bar's row at 130 %.
row_y="${ROW_Y:-20}"

xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
shot() {
  # A pointer move after the action brings the frame that shows its result.
  xdotool mousemove --window "$window" 5 590
  sleep 0.8
  import -window "$window" "$artefacts/$name-$1.png"
  echo "$name: screenshot $artefacts/$name-$1.png"
}
click_at() {
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.3
  xdotool click 1
  sleep 0.8
}

if [ "$QN_FIT_PART" = history ]; then
  # The sidebar's History card, where 130 % puts it in a 900 by 600 window.
  click_at "${HISTORY_X:-60}" "${HISTORY_Y:-370}"
  shot history
  exit 0
fi

# The command bar's items on the row: runs of pixels that differ from the panel's own colour
# (taken in the right padding), runs less than 3 pixels apart joined; printed "start end" from
# the right edge leftwards.
import -window "$window" "$artefacts/$name-bar.png"
segments="$(convert "$artefacts/$name-bar.png" -crop "${width}x1+0+$row_y" +repage txt:- |
  awk -v w="$width" 'NR > 1 { split($1, p, ","); x = p[1] + 0; c[x] = $3 }
    END {
      bg = c[w - 2]; n = 0; inside = 0
      for (x = 0; x < w - 2; x++) { # not the outer border
        if (c[x] != bg) {
          if (inside && x - e[n] <= 3) { e[n] = x } else { n++; s[n] = x; e[n] = x; inside = 1 }
        }
      }
      for (i = n; i >= 1; i--) print s[i], e[i]
    }')"
echo "$name: items on the top bar, from the right:"
echo "$segments"
# All nine items of the command bar stand between the search box and the right edge: from the
# right, nine runs of at least 10 pixels (a button or the drop-down) before the thin right
# border of the search box.
items="$(awk '$2 - $1 < 10 { exit } { n++ } END { print n + 0 }' <<<"$segments")"
echo "$name: $items items right of the search box"
[ "$items" -eq 9 ] || { echo "$name: expected the nine items of the command bar"; exit 1; }
read -r _ shortcuts_end <<<"$(sed -n 1p <<<"$segments")"
# The bar ends at the right edge: only the panel's padding lies beyond Keyboard shortcuts.
[ "$shortcuts_end" -ge $((width - 12)) ] || { echo "$name: the bar ends at $shortcuts_end"; exit 1; }
middle() { read -r a b <<<"$(sed -n "$1p" <<<"$segments")"; echo $(((a + b) / 2)); }
shortcuts_x="$(middle 1)"; about_x="$(middle 2)"; settings_x="$(middle 3)"

click_at "$settings_x" "$row_y"
shot settings
click_at "$about_x" "$row_y"
shot about
click_at "$shortcuts_x" "$row_y"
shot shortcuts
# Settings, now behind About and the shortcuts, comes to the front.
click_at "$settings_x" "$row_y"
shot settings-front
