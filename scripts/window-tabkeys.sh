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
if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & sleep 1; fi
start_app "$work/notes/a.md" "$work/notes/b.md" "$work/notes/c.md"
wait_for "$out/app.log" "SMOKE ready" 150
wait_for "$out/app.log" "title=[c.md - Zudoze]" 50
find_main
xdotool mousemove --window "\$main" \$(grep -m1 "SMOKE editor-at" "$out/app.log" | awk '{print \$(NF-1), \$NF}') click 1
sleep 0.5
# Each time the letters are typed once the editor shown has the keyboard.
press ctrl+Tab "title=[a.md - Zudoze] status=[Ready] text=[alpha] focused=true"
xdotool type --delay 40 "x"
wait_for "$out/app.log" "text=[xalpha] focused=true" 50
press ctrl+Tab "title=[b.md - Zudoze] status=[Ready] text=[beta] focused=true"
xdotool type --delay 40 "w"
wait_for "$out/app.log" "text=[wbeta] focused=true" 50
press ctrl+shift+Tab "title=[a.md * - Zudoze] status=[Ready] text=[xalpha] focused=true"
xdotool type --delay 40 "z"
for i in \$(seq 1 50); do grep -qE "text=\\[(xz|zx)alpha\\] focused=true" "$out/app.log" && break; sleep 0.2; done
# The page's other tab keys leave the keyboard in the editor shown next too.
press ctrl+shift+Tab "title=[c.md - Zudoze]"
press ctrl+w "title=[b.md * - Zudoze] status=[Ready] text=[wbeta] focused=true"
xdotool type --delay 40 "v"
wait_for "$out/app.log" "text=[wvbeta] focused=true" 50
press ctrl+t "title=[new-1.md - Zudoze] status=[Created new-1.md] text=[] focused=true"
xdotool type --delay 40 "n"
wait_for "$out/app.log" "text=[n] focused=true" 50
shot window
stop_app
INNER

window_run
window_check "Ctrl+Tab shows the next note and its editor takes the letters" "text=[xalpha] focused=true"
window_check "a second Ctrl+Tab does the same for the note after it" "text=[wbeta] focused=true"
# (Where in the note the caret stands on coming back is not what this checks.)
if grep -qE 'text=\[(xz|zx)alpha\] focused=true' "$out/app.log"; then
  window_pass "Ctrl+Shift+Tab goes back and the letters land there"
else
  window_fail "Ctrl+Shift+Tab goes back and the letters land there" "$(grep -o 'text=\[[^]]*alpha\]' "$out/app.log" | tail -1)"
fi
window_check "after Ctrl+W the letters land in the note shown next" "text=[wvbeta] focused=true"
window_check "after Ctrl+T the letters land in the new note" "text=[n] focused=true"
if grep -qE 'text=\[[^]]+gamma|text=\[gamma[^]]' "$out/app.log"; then
  window_fail "no letter lands in the note left behind" "$(grep -oE 'text=\[[^]]*gamma[^]]*\]' "$out/app.log" | sort -u | tr '\n' ' ')"
else
  window_pass "no letter lands in the note left behind"
fi
window_result
