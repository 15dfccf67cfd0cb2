#!/usr/bin/env bash
# The real window: text typed at the end of a long note, the Knowledge Base opened and closed again; the
# note comes back with its caret where it was, the keys typed next land there, and Ctrl+Z takes back what
# was typed before the round trip, step by step, down to the saved text on disk.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup kb-return "$root/e2e/window/kbreturn.js"
{ echo "# Long note"; echo; for i in $(seq 1 60); do echo "Paragraph $i of a note longer than the window."; echo; done; printf "Last line."; } > "$work/notes/long.md"
cp "$work/notes/long.md" "$work/long.orig"

cat > "$work/inner.sh" <<INNER
start_wm
start_app "$work/notes/long.md"
wait_for "$out/app.log" "SMOKE ready" 150
find_main
click text
m=\$(mark); xdotool key ctrl+End; after \$m "caret=123"
xdotool type --delay 40 " one"
m=\$(mark); after \$m "last=[Last line. one]"; sleep 0.6
m=\$(mark); click kb; after \$m "state no-editor"; sleep 1
m=\$(mark); click kb; after \$m "state editor"; sleep 1; step back
xdotool type --delay 40 " two"
sleep 1; step typed
xdotool key ctrl+z; sleep 0.5; step undo1
xdotool key ctrl+z; sleep 0.5; step undo2
xdotool key ctrl+s; sleep 1.5
shot window
stop_app
INNER

window_run
step_check "back from the Knowledge Base the note shows its caret on the last line and has the keys" "^step back .*caret=123 last=\[Last line. one\] focused=true"
step_check "the keys typed next land at the caret" "^step typed .*last=\[Last line. one two\]"
step_check "Ctrl+Z takes back what was typed after the round trip" "^step undo1 .*last=\[Last line. one\]"
step_check "a second Ctrl+Z takes back what was typed before it" "^step undo2 .*last=\[Last line.\]"
if cmp -s "$work/notes/long.md" "$work/long.orig"; then
  window_pass "Ctrl+S writes the note back as it was"
else
  window_fail "Ctrl+S writes the note back as it was" "$(tail -2 "$work/notes/long.md" | tr '\n' ';')"
fi
window_result
