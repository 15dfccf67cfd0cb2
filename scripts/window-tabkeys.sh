#!/usr/bin/env bash
# The real window: with three notes open, Ctrl+Tab and Ctrl+Shift+Tab switch
# the tab and the letters typed next land in the note now shown (the window
# itself must not move the keyboard elsewhere on the same keys).
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup tabkeys "$root/e2e/smoke/shell.js"
printf 'alpha\n' > "$work/notes/a.md"
printf 'beta\n' > "$work/notes/b.md"
printf 'gamma\n' > "$work/notes/c.md"

cat > "$work/inner.sh" <<INNER
if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & sleep 1; fi
start_app "$work/notes/a.md" "$work/notes/b.md" "$work/notes/c.md"
wait_for "$out/app.log" "SMOKE ready" 150
wait_for "$out/app.log" "title=[c.md - Zudoze]" 50
find_main
xdotool mousemove --window "\$main" \$(grep -m1 "SMOKE editor-at" "$out/app.log" | awk '{print \$(NF-1), \$NF}') click 1
sleep 0.5
xdotool key ctrl+Tab
wait_for "$out/app.log" "title=[a.md - Zudoze]" 50
xdotool type --delay 40 "xy"
wait_for "$out/app.log" "text=[xyalpha] focused=true" 50
xdotool key ctrl+Tab
wait_for "$out/app.log" "title=[b.md - Zudoze]" 50
xdotool type --delay 40 "w"
wait_for "$out/app.log" "text=[wbeta] focused=true" 50
xdotool key ctrl+shift+Tab
wait_for "$out/app.log" "title=[a.md * - Zudoze]" 50
xdotool type --delay 40 "z"
wait_for "$out/app.log" "text=[xyzalpha] focused=true" 50
shot window
stop_app
INNER

window_run
window_check "Ctrl+Tab shows the next note and its editor takes the letters" "text=[xyalpha] focused=true"
window_check "a second Ctrl+Tab does the same for the note after it" "text=[wbeta] focused=true"
window_check "Ctrl+Shift+Tab goes back and the letters land there" "text=[xyzalpha] focused=true"
if grep -qE 'text=\[[^]]+gamma|text=\[gamma[^]]' "$out/app.log"; then
  window_fail "no letter lands in the note left behind" "$(grep -oE 'text=\[[^]]*gamma[^]]*\]' "$out/app.log" | sort -u | tr '\n' ' ')"
else
  window_pass "no letter lands in the note left behind"
fi
window_result
