#!/usr/bin/env bash
# The real window: the settings dialog opened from the ribbon with the mouse;
# a theme chosen; the dropdown opens over the dialog and Escape closes only
# it; the shortcut recorder takes keys pressed on the keyboard; Escape closes
# the dialog.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup settings "$root/e2e/smoke/settings.js"

cat > "$work/inner.sh" <<INNER
"$app" > "$out/app.log" 2> "$out/app.err" &
pid=\$!
wait_for "$out/app.log" "SMOKE ready" 150
main=\$(xdotool search --onlyvisible --name "Zudoze" | head -1)
[ -n "\$main" ] && xdotool windowactivate --sync "\$main" 2>/dev/null
click() { xdotool mousemove --window "\$main" \$(grep "SMOKE at \$1 " "$out/app.log" | tail -1 | awk '{print \$(NF-1), \$NF}') click 1; sleep 0.6; }
click settings
wait_for "$out/app.log" "dialog=true"
click appearance
wait_for "$out/app.log" "heading=[Appearance]"
click nord
wait_for "$out/app.log" "theme=nord"
click layout
wait_for "$out/app.log" "list=true"
sleep 0.8; import -window root "$out/dropdown.png" 2>/dev/null || true
xdotool key Escape
sleep 0.6
click capture
wait_for "$out/app.log" "heading=[Quick Capture]"
click recorder
wait_for "$out/app.log" "recorder=[Press keys…]"
xdotool key ctrl+shift+k
wait_for "$out/app.log" "recorder=[Ctrl + Shift + K]"
import -window root "$out/window.png" 2>/dev/null || true
xdotool key Escape
sleep 1
kill \$pid 2>/dev/null; wait \$pid 2>/dev/null
INNER

window_run
window_check "the ribbon's Settings button opens the dialog" "dialog=true theme=clean"
window_check "a theme chosen in the dialog applies at once" "theme=nord"
window_check "the dropdown opens inside the window" "list-box visible"
window_check "Escape closes only the dropdown" "dialog=true theme=nord list=false recorder=[] heading=[Appearance]"
window_check "the recorder takes Ctrl+Shift+K from the keyboard" "recorder=[Ctrl + Shift + K]"
if grep "SMOKE state" "$out/app.log" | tail -1 | grep -qF "dialog=false"; then
  window_pass "Escape closes the dialog"
else
  window_fail "Escape closes the dialog"
fi
window_result
