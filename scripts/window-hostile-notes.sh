#!/usr/bin/env bash
# The real window: a note of 50,000 "[" and 50,000 "]" opens, and text typed
# at its end arrives in the editor.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup hostile-notes "$root/e2e/smoke/hostile-notes.js"
node -e 'process.stdout.write("[".repeat(50000) + "]".repeat(50000))' > "$work/notes/brackets.md"

cat > "$work/inner.sh" <<INNER
start_app "$work/notes/brackets.md"
wait_for "$out/app.log" "SMOKE ready" 300
find_main
xdotool mousemove --window "\$main" \$(grep -m1 "SMOKE editor-at" "$out/app.log" | awk '{print \$(NF-1), \$NF}') click 1
sleep 0.5
xdotool key ctrl+End
xdotool type --delay 50 "zq"
wait_for "$out/app.log" "tail=[]]]]zq]" 300
shot window
stop_app
INNER

window_run 300
window_check "the note of brackets opens in the editor" "SMOKE ready"
window_check "text typed at its end arrives" "tail=[]]]]zq] focused=true"
window_result
