#!/usr/bin/env bash
# The real window: About opened from the ribbon with the mouse shows the
# version and the logo; its update check reports the unreachable (loopback)
# server; Escape closes it; Tips opens the tour and the arrow keys step it.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup about "$root/e2e/smoke/about.js"

cat > "$work/inner.sh" <<INNER
start_app
wait_for "$out/app.log" "SMOKE ready" 150
find_main
click about
wait_for "$out/app.log" "about=true version=[Version"
click check
wait_for "$out/app.log" "Could not reach the update server"
sleep 1; shot about
xdotool key Escape
wait_for "$out/app.log" "about=false"
click tips
wait_for "$out/app.log" "card=[Welcome to Zudoze]"
xdotool key Right
wait_for "$out/app.log" "card=[Open files where they are]"
sleep 0.5; shot tips
xdotool key Escape
sleep 1
stop_app
INNER

window_run
window_check "the ribbon's About button opens the dialog with the version" "about=true version=[Version 1."
window_check "the logo loads in the window" "logo=true"
window_check "a failed update check shows its own text" "msg=[Could not reach the update server"
window_check "Escape closes About" "about=false version=[] logo=none msg=[] tour=false"
window_check "Tips opens the tour at the first card with its icon" "card=[Welcome to Zudoze] icon=true"
window_check "the Right arrow steps to the next card" "card=[Open files where they are]"
if grep "SMOKE state" "$out/app.log" | tail -1 | grep -qF "tour=false"; then
  window_pass "Escape closes the tour"
else
  window_fail "Escape closes the tour"
fi
window_result
