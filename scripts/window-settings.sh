#!/usr/bin/env bash
# The real window: the settings dialog opened from the ribbon with the mouse;
# a theme chosen; the dropdown opens over the dialog and Escape closes only
# it; the shortcut recorder takes keys pressed on the keyboard; Escape closes
# the dialog.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup settings "$root/e2e/smoke/settings.js"

cat > "$work/inner.sh" <<INNER
start_app
wait_for "$out/app.log" "SMOKE ready" 150
find_main
click settings
wait_for "$out/app.log" "dialog=true"
click appearance
wait_for "$out/app.log" "heading=[Appearance]"
click nord
wait_for "$out/app.log" "theme=nord"
click layout
wait_for "$out/app.log" "list=true"
sleep 0.8; shot dropdown
xdotool key Escape
sleep 0.6
click capture
wait_for "$out/app.log" "heading=[Quick Capture]"
click recorder
wait_for "$out/app.log" "recorder=[Press keys…]"
xdotool key ctrl+shift+k
wait_for "$out/app.log" "recorder=[Ctrl + Shift + K]"
shot window
xdotool key Escape
sleep 1
stop_app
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
