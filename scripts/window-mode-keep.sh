#!/usr/bin/env bash
# The real window: in a note longer than the window, with the caret on its last line, switching between
# Live, Source and Reading keeps the same text at the top and the caret in view, and the letters typed
# after the switches land at the caret.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup mode-keep "$root/e2e/window/modekeep.js"
{ echo "# Long note"; echo; for i in $(seq 1 80); do echo "Paragraph $i: the quick brown fox jumps over the lazy dog, line $i of a note longer than the window."; echo; done; echo "Last line."; } > "$work/notes/long.md"

cat > "$work/inner.sh" <<INNER
start_wm
start_app "$work/notes/long.md"
wait_for "$out/app.log" "SMOKE ready" 150
find_main
click text
m=\$(mark); xdotool key ctrl+End; after \$m "caret=164"; sleep 1; step live
m=\$(mark); click source; after \$m "mode=source"; sleep 1; step source
xdotool type --delay 40 "S"
m=\$(mark); click reading; after \$m "mode=reading"; sleep 1; step reading
m=\$(mark); click live; after \$m "mode=live"; sleep 1; step back-live
xdotool type --delay 40 "L"
sleep 1
shot window
stop_app
INNER

window_run
top_of() { grep "^step $1 " "$out/steps.log" 2>/dev/null | grep -o ' top=[0-9]*' | head -1; }
step_check "Ctrl+End in Live brings the last line and its caret into view" "^step live .*caret=164 .*in-view=true focused=true"
step_check "after the switch to Source the caret is still in view and has the keys" "^step source .*mode=source .*caret=164 .*in-view=true focused=true"
step_check "back in Live from Reading the caret is in view and has the keys" "^step back-live .*mode=live .*caret=164 .*in-view=true focused=true"
if [ -n "$(top_of live)" ] && [ "$(top_of live)" = "$(top_of source)" ] && [ "$(top_of live)" = "$(top_of reading)" ] && [ "$(top_of live)" = "$(top_of back-live)" ]; then
  window_pass "each switch keeps the same line at the top of the editor"
else
  window_fail "each switch keeps the same line at the top of the editor" "$(tr '\n' ';' < "$out/steps.log" 2>/dev/null)"
fi
window_check "the letters typed after the switches land at the end of the note" "last=[SL] in-view=true focused=true"
window_result
