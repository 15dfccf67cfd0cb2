#!/usr/bin/env bash
# The session keeps unsaved text only, in the real window: typing into a saved
# note and undoing it makes the tab clean again; at the close the session holds
# the unsaved note's text (its saved text left to its file) and no copy of the
# saved note; after a restart the saved note comes back from its file (as the
# file is now) and the unsaved one from the session, still unsaved. The word
# count follows the typing.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup session-files "$root/e2e/smoke/shell.js"
printf '# Saved\n\nkept on disk\n' > "$work/notes/saved.md"
printf '# Draft\n' > "$work/notes/draft.md"

cat > "$work/inner.sh" <<INNER
start_app "$work/notes/saved.md"
wait_for "$out/app.log" "SMOKE ready" 150
wait_for "$out/app.log" "title=[saved.md - Zudoze]"
find_main
xdotool mousemove --window "\$main" \$(grep -m1 "SMOKE editor-at" "$out/app.log" | awk '{print \$(NF-1), \$NF}') click 1
wait_for "$out/app.log" "SMOKE mouseup" 50
xdotool key ctrl+End
xdotool type --delay 30 " typed"
wait_for "$out/app.log" "title=[saved.md * - Zudoze]" 50
wait_for "$out/app.log" "words=[5 words]" 30
m=\$(mark)
for i in 1 2 3 4 5 6; do xdotool key ctrl+z; sleep 0.1; after \$m "title=[saved.md - Zudoze]" && break; done
after \$m "title=[saved.md - Zudoze]" && echo "UNDONE clean" >> "$out/checks.log"

"$app" "$work/notes/draft.md" > "$out/handover.log" 2>&1
wait_for "$out/app.log" "title=[draft.md - Zudoze]" 100
sleep 0.5
xdotool key ctrl+End
xdotool type --delay 30 " unsaved words"
wait_for "$out/app.log" "unsaved words]" 50
wait_for "$out/app.log" "title=[draft.md * - Zudoze]" 50
xdotool key alt+F4
for i in \$(seq 1 50); do kill -0 \$pid 2>/dev/null || break; sleep 0.2; done
kill -0 \$pid 2>/dev/null && { echo "CLOSE still running" >> "$out/checks.log"; kill \$pid; }
wait \$pid 2>/dev/null
cp "\$XDG_DATA_HOME/com.diridedovu.zudoze/session.json" "$out/session.json" 2>/dev/null

printf '# Saved\n\nchanged outside\n' > "$work/notes/saved.md"
"$app" > "$out/app2.log" 2> "$out/app2.err" &
pid=\$!
wait_for "$out/app2.log" "SMOKE ready" 150
wait_for "$out/app2.log" "title=[draft.md * - Zudoze]" 50
find_main
for i in 1 2 3; do
  grep -qF "title=[saved.md - Zudoze]" "$out/app2.log" && break
  xdotool key ctrl+Tab; sleep 1
done
wait_for "$out/app2.log" "changed outside]" 30
stop_app
INNER

window_run
window_check "typing into a saved note marks it unsaved" "title=[saved.md * - Zudoze]"
window_check "the word count follows the typing" "words=[5 words]"
window_check "the word count follows the typing in another note" "words=[3 words]"
if grep -q "UNDONE clean" "$out/checks.log" 2>/dev/null; then window_pass "undoing back to the saved text makes the tab clean again"; else window_fail "undoing back to the saved text makes the tab clean again" "$(grep -o 'title=\[[^]]*\]' "$out/app.log" | tail -1)"; fi
session=$(cat "$out/session.json" 2>/dev/null)
if grep -q "unsaved words" <<<"$session" && ! grep -q "kept on disk" <<<"$session" && grep -q '"fromFile":true' <<<"$session" \
  && grep -q '"savedFromFile":true' <<<"$session"; then
  window_pass "the session holds the unsaved text and no copy of the saved note"
else
  window_fail "the session holds the unsaved text and no copy of the saved note" "${session:0:400}"
fi
if grep -qE 'title=\[draft\.md \* - Zudoze\].*text=\[[^]]*unsaved words' "$out/app2.log" 2>/dev/null; then
  window_pass "the unsaved note is back from the session, still unsaved"
else
  window_fail "the unsaved note is back from the session, still unsaved" "$(grep -o 'title=\[[^]]*\]' "$out/app2.log" | sort -u | tr '\n' ' ')"
fi
if grep -qE 'title=\[saved\.md - Zudoze\].*text=\[[^]]*changed outside' "$out/app2.log" 2>/dev/null; then
  window_pass "the saved note comes back from its file, clean"
else
  window_fail "the saved note comes back from its file, clean" "$(grep 'saved.md' "$out/app2.log" | tail -2)"
fi
window_result
