#!/usr/bin/env bash
# The steps of clipboard_smoke.sh inside the running window:
# 1. Shift+Alt+M, then Ctrl+Shift+C until the result is on the clipboard; xclip reads it whole
#    and it equals the document byte for byte (screenshot clipboard-copied.png).
# 2. Readers that go away in the middle of the transfer or before the answer leave the program
#    up (each abandoned transfer is given up and logged, naming the reader's window, whether the
#    server reported the window gone or the transfer went idle), and the next reader gets
#    everything.
# 3. Another program takes the clipboard; Ctrl+Shift+C takes it back with the large text.
# 4. The small document's tab: its minified result copied with Ctrl+Shift+C reaches xclip
#    (offered by the window's own clipboard), also after readers whose window was gone before
#    the answer; the large result can be copied again after it.
# The program must be running after every step.
# Usage: clipboard_scenario.sh <window id> <program>; QN_SMOKE_FILES and QN_SMOKE_ARTEFACTS set.
set -euo pipefail
window="$1"
docs="$QN_SMOKE_FILES"; artefacts="$QN_SMOKE_ARTEFACTS"
large="$docs/large.json"
out="$docs/pasted.json"
pid="$(xdotool getwindowpid "$window" 2>/dev/null || true)"

# A pointer move, time for the framework to see it, then the click (window coordinates; the tab
# strip of a 1200 by 800 window at 100 %).
click_at() {
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.3
  xdotool click 1
  sleep 0.5
}
alive() {
  if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
    echo "clipboard: the program ended ($1)"; exit 1
  fi
  xdotool search --name '^Quillnest$' >/dev/null 2>&1 || { echo "clipboard: the window is gone ($1)"; exit 1; }
}
# The log's lines so far, to look only at what comes after.
log_mark() {
  wc -l <"$artefacts/clipboard.log"
}
# Waits up to 40 s (the window gives up an idle transfer after 10 s) until at least <count> lines
# after line <mark> of the log match the extended regular expression <pattern>; prints them.
wait_for_log() {
  local mark="$1" count="$2" pattern="$3" found=0
  local deadline=$((SECONDS + 40))
  while [ "$SECONDS" -lt "$deadline" ]; do
    found="$(tail -n "+$((mark + 1))" "$artefacts/clipboard.log" | grep -cE -- "$pattern" || true)"
    [ "$found" -ge "$count" ] && break
    sleep 0.1
  done
  tail -n "+$((mark + 1))" "$artefacts/clipboard.log" | grep -E -- "$pattern" || true
  [ "$found" -ge "$count" ]
}
read_clipboard() {
  timeout 60 xclip -o -selection clipboard >"$out" 2>/dev/null
}
# Ctrl+Shift+C until xclip reads the document back byte for byte: while the result is not
# ready the copy only says there is nothing to copy, and the clipboard keeps what it had.
copy_large() {
  for _ in $(seq 1 120); do
    xdotool key --clearmodifiers ctrl+shift+c
    sleep 0.5
    if read_clipboard && cmp -s "$out" "$large"; then
      echo "clipboard: $(stat -c %s "$out") bytes read back whole ($1)"
      return 0
    fi
  done
  echo "clipboard: read $(stat -c %s "$out") bytes, not the document's $(stat -c %s "$large") ($1)"
  return 1
}
same_as_large() {
  read_clipboard || { echo "clipboard: xclip could not read the clipboard ($1)"; exit 1; }
  cmp -s "$out" "$large" || {
    echo "clipboard: read $(stat -c %s "$out") bytes, not the document's $(stat -c %s "$large") ($1)"
    exit 1; }
  echo "clipboard: $(stat -c %s "$out") bytes read back whole ($1)"
}

xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key --clearmodifiers shift+alt+m
copy_large "Ctrl+Shift+C"
echo "clipboard: offered as $(xclip -o -selection clipboard -t TARGETS | tr '\n' ' ')"
alive "after the first copy"
sleep 0.3
import -window root "$artefacts/clipboard-copied.png"

# A reader that goes away after three pieces of the transfer: the window gives the transfer up
# and logs it once, naming the reader's window, at once when the server reports the window gone,
# after 10 s without progress when the last piece written reached the window before it went.
given_up='剪贴板分段传输无人接收，已放弃'
mark="$(log_mark)"
read -r taken reader_window < <("$QN_SMOKE_CLIPBOARD_READER" 3)
[ "$taken" -eq $((3 * 1024 * 1024)) ] || { echo "clipboard: the reader took $taken bytes"; exit 1; }
echo "clipboard: a reader (window $reader_window) took $taken bytes in three pieces and went away"
wait_for_log "$mark" 1 "$given_up requestor=$reader_window( |\$)" || {
  echo "clipboard: the abandoned transfer to $reader_window was never given up"; exit 1; }
# Readers whose window is gone before the answer: each transfer started for them is given up.
mark="$(log_mark)"
for _ in 1 2 3; do "$QN_SMOKE_CLIPBOARD_READER" gone; done
wait_for_log "$mark" 3 "$given_up requestor=" || {
  echo "clipboard: the transfers to readers gone before the answer were not all given up"; exit 1; }
# Killed readers, some in the middle of the transfer (a whole read takes about 0.1 s).
for delay in 0.02 0.04 0.06 0.08; do
  timeout -s KILL "$delay" xclip -o -selection clipboard >/dev/null 2>&1 || true
done
alive "after readers went away"
same_as_large "after readers went away"

# Another program takes the clipboard, then the window takes it back.
printf 'held by another program' | xclip -i -selection clipboard
[ "$(xclip -o -selection clipboard)" = 'held by another program' ] || {
  echo "clipboard: xclip could not take the clipboard"; exit 1; }
copy_large "taken back"
alive "after taking the clipboard back"

# A small result, which the window's own clipboard offers, from the other tab.
small='{"small":[1,2,3],"name":"小"}'
click_at "${SMALL_TAB_X:-35}" "${TAB_Y:-42}"
xdotool key --clearmodifiers shift+alt+m
copied=""
for _ in $(seq 1 60); do
  xdotool key --clearmodifiers ctrl+shift+c
  sleep 0.5
  copied="$(timeout 10 xclip -o -selection clipboard 2>/dev/null | head -c 200 || true)"
  [ "$copied" = "$small" ] && break
done
import -window root "$artefacts/clipboard-small.png"
[ "$copied" = "$small" ] || {
  echo "clipboard: the small result's copy gave ${#copied} characters: '${copied:0:80}'"; exit 1; }
echo "clipboard: the small result reached xclip"
alive "after the small copy"
# Readers whose window is gone before the answer: the refused answers are logged, nothing more.
mark="$(log_mark)"
for _ in 1 2 3; do "$QN_SMOKE_CLIPBOARD_READER" gone; done
wait_for_log "$mark" 1 'X 服务器报告协议错误' || {
  echo "clipboard: the refused answers were not logged"; exit 1; }
alive "after readers of the small result went away"
[ "$(timeout 10 xclip -o -selection clipboard)" = "$small" ] || {
  echo "clipboard: the small result was lost"; exit 1; }
click_at "${LARGE_TAB_X:-127}" "${TAB_Y:-42}"
copy_large "copied again after a small text"
alive "at the end"
rm -f "$out"
