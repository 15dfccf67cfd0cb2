#!/usr/bin/env bash
# The editor's tools in the real window under Xvfb: Ctrl+F pressed with
# xdotool opens the find box with its field focused, typing finds and marks the
# matches, Escape clears them; Ctrl+Shift+I opens the outline; the QR dialog
# draws its preview. A screenshot is kept in build/window/editortools/.
# Last line: RESULT editortools: N passed, N failed.
set -uo pipefail
. "$(dirname "$0")/lib/window.sh"
window_setup editortools "$root/e2e/window/editortools.js"
printf '# Notes\n\nalpha beta gamma\nbeta again\n\n## Second part\n' > "$work/notes/tools.md"

cat > "$work/inner.sh" <<INNER
start_app "$work/notes/tools.md"
wait_for "$out/app.log" "SMOKE editor-focused" 200
main=\$(xdotool search --onlyvisible --name "Zudoze\$" | head -1)
[ -n "\$main" ] && xdotool windowactivate --sync "\$main" 2>/dev/null
sleep 0.5
xdotool key ctrl+f
wait_for "$out/app.log" "SMOKE find-open" 50
xdotool type --delay 40 "beta"
wait_for "$out/app.log" "SMOKE find-marks" 50
sleep 1
shot window
xdotool key Escape
wait_for "$out/app.log" "SMOKE find-closed" 50
xdotool key ctrl+shift+i
wait_for "$out/app.log" "SMOKE done" 100
sleep 1
shot qr
stop_app
exit 0
INNER
window_run

window_check "Ctrl+F opens the find box with the Find field focused" "SMOKE find-open focused=jf-find"
window_check "typing in the find box counts the matches" "SMOKE find-count 1 / 2"
window_check "the matches are marked in the note" "SMOKE find-marks 2"
window_check "Escape closes the box and clears the marks" "SMOKE find-closed yes marks=0"
window_check "Ctrl+Shift+I opens the outline with the note's headings" "SMOKE outline-rows Notes|Second part"
window_check "the QR dialog draws a code large enough to scan" "SMOKE qr-preview 240"
window_result
