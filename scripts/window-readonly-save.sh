#!/usr/bin/env bash
# The real window: a note the user may not write (mode 0444) is not saved by
# Ctrl+S; the status says it is read-only and Save As is offered, and the file
# keeps its text and its mode.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup readonly-save "$root/e2e/smoke/readonly-save.js"
printf 'kept text\n' > "$work/notes/ro.md"
chmod 0444 "$work/notes/ro.md"

cat > "$work/inner.sh" <<INNER
start_app "$work/notes/ro.md"
wait_for "$out/app.log" "SMOKE ready" 300
find_main
xdotool mousemove --window "\$main" \$(grep -m1 "SMOKE editor-at" "$out/app.log" | awk '{print \$(NF-1), \$NF}') click 1
sleep 0.5
xdotool key ctrl+End
xdotool type --delay 50 "zq"
sleep 0.5
xdotool key ctrl+s
wait_for "$out/app.log" "question=[ro.md is read-only]" 100
shot question
xdotool key Escape
sleep 1
stop_app
echo "FILE \$(cat "$work/notes/ro.md") MODE \$(stat -c %a "$work/notes/ro.md")" >> "$out/app.log"
INNER

window_run 300
window_check "Ctrl+S on a read-only note says so" "status=[Read-only file: $work/notes/ro.md]"
window_check "and offers Save As" "question=[ro.md is read-only] button=[Save As…]"
window_check "the note keeps its text and its mode" "FILE kept text MODE 444"
window_result
