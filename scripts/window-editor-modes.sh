#!/usr/bin/env bash
# The real window: text typed in Live, the mode switched to Source, Reading and
# back with the mouse, then Ctrl+Z with no click in between: the editor still
# has the keys and undoes what was typed before the switches.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup editor-modes "$root/e2e/smoke/editor-modes.js"
printf '' > "$work/notes/modes.md"

cat > "$work/inner.sh" <<INNER
start_app "$work/notes/modes.md"
wait_for "$out/app.log" "SMOKE ready" 150
find_main
click() { xdotool mousemove --window "\$main" \$(grep -m1 "SMOKE \$1" "$out/app.log" | awk '{print \$(NF-1), \$NF}') click 1; sleep 0.6; }
click "editor-at"
xdotool type --delay 30 "hello"
wait_for "$out/app.log" "text=[hello] focused=true mode=live"
click "button Source"
click "button Reading"
click "button Live"
wait_for "$out/app.log" "text=[hello] focused=true mode=live"
shot window
xdotool key ctrl+z
wait_for "$out/app.log" "text=[] focused=true"
xdotool key ctrl+y
wait_for "$out/app.log" "text=[hello] focused=true" 50
stop_app
INNER

window_run
window_check "typing reaches the editor" "SMOKE state text=[hello] focused=true mode=live"
window_check "the switch to Reading reconfigures the open editor" "mode=reading"
window_check "after the switches Ctrl+Z undoes the text typed before them" "SMOKE state text=[] focused=true"
if grep -F "SMOKE state text=[] focused=true" "$out/app.log" >/dev/null &&
  [ "$(grep -F "SMOKE state text=[hello]" "$out/app.log" | tail -1 | grep -c "focused=true")" = 1 ]; then
  window_pass "Ctrl+Y redoes it"
else
  window_fail "Ctrl+Y redoes it"
fi
window_result
