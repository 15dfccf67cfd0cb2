#!/usr/bin/env bash
# The real window: with three notes open, Ctrl+Tab and Ctrl+Shift+Tab switch
# the tab and the letters typed next land in the note now shown (the window
# itself must not move the keyboard elsewhere on the same keys); so do Ctrl+W
# and Ctrl+T.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup tabkeys "$root/e2e/smoke/shell.js"
printf 'alpha\n' > "$work/notes/a.md"
printf 'beta\n' > "$work/notes/b.md"
printf 'gamma\n' > "$work/notes/c.md"

cat > "$work/inner.sh" <<INNER
# press KEYS TEXT: presses the keys, then waits for TEXT in what the page reports after them.
press() {
  local mark=\$(wc -l < "$out/app.log") i
  xdotool key "\$1"
  for i in \$(seq 1 50); do tail -n +\$mark "$out/app.log" | grep -qF -- "\$2" && return 0; sleep 0.2; done
  return 1
}
start_wm
start_app "$work/notes/a.md" "$work/notes/b.md" "$work/notes/c.md"
wait_for "$out/app.log" "SMOKE ready" 150
wait_for "$out/app.log" "title=[c.md - Zudoze]" 50
find_main
xdotool mousemove --window "\$main" \$(grep -m1 "SMOKE editor-at" "$out/app.log" | awk '{print \$(NF-1), \$NF}') click 1
# The click must have reached the page before any key is sent: landing later, it
# would put the caret at the start of whichever note is shown then.
wait_for "$out/app.log" "SMOKE mouseup" 50
# Each time the letters are typed once the editor shown has the keyboard; they must
# land in order, the caret moving past each one.
press ctrl+Tab "title=[a.md - Zudoze] status=[Ready] text=[alpha] focused=true"
xdotool type --delay 40 "xy"
wait_for "$out/app.log" "text=[xyalpha] focused=true" 50
press ctrl+Tab "title=[b.md - Zudoze] status=[Ready] text=[beta] focused=true"
xdotool type --delay 40 "wu"
wait_for "$out/app.log" "text=[wubeta] focused=true" 50
press ctrl+shift+Tab "title=[a.md * - Zudoze] status=[Ready] text=[xyalpha] focused=true"
xdotool type --delay 40 "z"
wait_for "$out/app.log" "text=[xyzalpha] focused=true" 50
# The page's other tab keys leave the keyboard in the editor shown next too.
press ctrl+shift+Tab "title=[c.md - Zudoze]"
press ctrl+w "title=[b.md * - Zudoze] status=[Ready] text=[wubeta] focused=true"
xdotool type --delay 40 "v"
wait_for "$out/app.log" "text=[wuvbeta] focused=true" 50
press ctrl+t "title=[new-1.md - Zudoze] status=[Created new-1.md] text=[] focused=true"
xdotool type --delay 40 "nm"
wait_for "$out/app.log" "text=[nm] focused=true" 50
shot window
stop_app
INNER

window_run
window_check "Ctrl+Tab shows the next note and its editor takes the letters, in order" "text=[xyalpha] focused=true"
window_check "a second Ctrl+Tab does the same for the note after it" "text=[wubeta] focused=true"
window_check "Ctrl+Shift+Tab goes back and the letters land after those typed before" "text=[xyzalpha] focused=true"
window_check "after Ctrl+W the letters land in the note shown next, where its caret was" "text=[wuvbeta] focused=true"
window_check "after Ctrl+T the letters land in the new note, in order" "text=[nm] focused=true"
if grep -qE 'text=\[[^]]+gamma|text=\[gamma[^]]' "$out/app.log"; then
  window_fail "no letter lands in the note left behind" "$(grep -oE 'text=\[[^]]*gamma[^]]*\]' "$out/app.log" | sort -u | tr '\n' ' ')"
else
  window_pass "no letter lands in the note left behind"
fi
window_result
