#!/usr/bin/env bash
# The real window: with text on the desktop's clipboard, the Quick Capture
# shortcut (Ctrl+Alt+N) opens a new note holding it and the Knowledge Base
# shortcut (Ctrl+Alt+K) saves it as an inbox entry, both pressed on the
# keyboard while the window is in the background.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup capture
mkdir -p "$work/kb"
sed "s#__KB_ROOT__#$work/kb#" "$root/e2e/smoke/capture.js" > "$work/capture.js"
export ZUDOZE_SMOKE_SCRIPT="$work/capture.js"

cat > "$work/inner.sh" <<INNER
start_app
wait_for "$out/app.log" "SMOKE ready" 200
printf 'Copied in another program' | xclip -selection clipboard
sleep 0.5
xdotool key ctrl+alt+n
wait_for "$out/app.log" "text=[Copied in another program]" 50
xdotool key ctrl+alt+k
for i in \$(seq 1 50); do ls "$work/kb"/*.md >/dev/null 2>&1 && break; sleep 0.2; done
wait_for "$out/app.log" "SMOKE kb-view" 50
sleep 0.5
cat "$work/kb"/*.md > "$out/entry.md" 2>/dev/null
shot window
stop_app
INNER

window_run
window_check "Ctrl+Alt+N puts the clipboard into a new note" "text=[Copied in another program] status=[Captured clipboard to new-"
if grep -q "^status: inbox$" "$out/entry.md" 2>/dev/null && grep -q "^Copied in another program" "$out/entry.md"; then
  window_pass "Ctrl+Alt+K saves the clipboard as a Knowledge Base inbox entry"
else
  window_fail "Ctrl+Alt+K saves the clipboard as a Knowledge Base inbox entry"
fi
window_check "the Knowledge Base shows the new entry" "SMOKE kb-view title=[Untitled] entries=1"
window_result
