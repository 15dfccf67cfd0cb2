#!/usr/bin/env bash
# The real window: started again with two notes in its session, the note in front takes the keys typed
# right away, before any click, and they land where its caret is drawn.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup session-keys "$root/e2e/smoke/shell.js"
printf 'alpha\n' > "$work/notes/a.md"
printf 'beta\n' > "$work/notes/b.md"
# The session the window left when it was closed with both notes open, b.md in front.
mkdir -p "$XDG_DATA_HOME/com.diridedovu.zudoze"
cat > "$XDG_DATA_HOME/com.diridedovu.zudoze/session.json" <<JSON
{"version": 2, "activeTabId": "tab-b", "vaults": [], "activeVaultId": null, "recentFiles": [], "untitledCounter": 0,
 "tabs": [
  {"id": "tab-a", "name": "a.md", "path": "$work/notes/a.md", "savedContent": "alpha\n", "content": "alpha\n"},
  {"id": "tab-b", "name": "b.md", "path": "$work/notes/b.md", "savedContent": "beta\n", "content": "beta\n"}
 ]}
JSON

cat > "$work/inner.sh" <<INNER
start_wm
start_app
wait_for "$out/app.log" "SMOKE ready" 150
wait_for "$out/app.log" "title=[b.md - Zudoze]" 50
find_main
# What a person sees before typing: the caret in the note, or nowhere.
wait_for "$out/app.log" "text=[beta] focused=true" 50
shot start
xdotool type --delay 40 "xy"
wait_for "$out/app.log" "text=[xybeta] focused=true" 50
stop_app
INNER

window_run
window_check "the note restored in front has the keyboard at start" "title=[b.md - Zudoze] status=[Ready] text=[beta] focused=true"
window_check "letters typed before any click land in that note, in order" "text=[xybeta] focused=true"
window_result
