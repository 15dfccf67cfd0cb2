#!/usr/bin/env bash
# The editor's tools in the real window under Xvfb: Ctrl+F pressed with
# xdotool opens the find box with its field focused, typing finds and marks the
# matches. A screenshot is kept in build/window/editortools/.
# Last line: RESULT editortools: N passed, N failed.
set -uo pipefail
. "$(dirname "$0")/lib/window.sh"
window_setup editortools "$root/e2e/window/editortools.js"
printf '# Notes\n\nalpha beta gamma\nbeta again\n' > "$work/notes/tools.md"

cat > "$work/inner.sh" <<INNER
"$app" "$work/notes/tools.md" > "$out/app.log" 2> "$out/app.err" &
pid=\$!
wait_for "$out/app.log" "SMOKE editor-focused" 200
main=\$(xdotool search --onlyvisible --name "^Zudoze\$" | head -1)
[ -n "\$main" ] && xdotool windowactivate --sync "\$main" 2>/dev/null
sleep 0.5
xdotool key ctrl+f
wait_for "$out/app.log" "SMOKE find-open" 50
xdotool type --delay 40 "beta"
wait_for "$out/app.log" "SMOKE find-marks" 50
sleep 2
import -window root "$out/window.png" 2>/dev/null || true
kill \$pid 2>/dev/null; wait \$pid 2>/dev/null
exit 0
INNER
window_run

window_check "Ctrl+F opens the find box with the Find field focused" "SMOKE find-open focused=jf-find"
window_check "typing in the find box counts the matches" "SMOKE find-count 1 / 2"
window_check "the matches are marked in the note" "SMOKE find-marks 2"
window_result
