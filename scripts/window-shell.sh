#!/usr/bin/env bash
# The real window's shell: its title follows the active note and its unsaved
# mark; a zudoze:// link opened with xdg-open or gio open reaches the running
# window through the desktop entry it registered; text typed just before the
# window is closed is back after a restart; after the first save of a new
# note through the save dialog the next keys still reach the editor.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup shell "$root/e2e/smoke/shell.js"
printf '# First\n' > "$work/notes/first.md"

cat > "$work/inner.sh" <<INNER
start_wm
start_app "$work/notes/first.md"
wait_for "$out/app.log" "SMOKE ready" 150
wait_for "$out/app.log" "title=[first.md - Zudoze]"
find_main
echo "TITLE \$(xdotool getwindowname "\$main")" >> "$out/checks.log"
xdotool mousemove --window "\$main" \$(grep -m1 "SMOKE editor-at" "$out/app.log" | awk '{print \$(NF-1), \$NF}') click 1
# Keys sent before the click reached the page could be undone by it (the caret to the start).
wait_for "$out/app.log" "SMOKE mouseup" 50
xdotool key ctrl+End
xdotool type --delay 30 "typed"
wait_for "$out/app.log" "title=[first.md * - Zudoze]"
sleep 0.3
echo "TITLE \$(xdotool getwindowname "\$main")" >> "$out/checks.log"
shot window

# The desktop entry the program wrote, as a launcher without a desktop reads it.
cp "\$XDG_DATA_HOME/applications/com.diridedovu.zudoze.desktop" "$out/" 2>/dev/null
command -v update-desktop-database >/dev/null && update-desktop-database "\$XDG_DATA_HOME/applications"
echo "MIME \$(xdg-mime query default x-scheme-handler/zudoze)" >> "$out/checks.log"
xdg-open "zudoze://capture?from=xdg-open" > "$out/xdg-open.log" 2>&1
wait_for "$out/app.log" "from=xdg-open" 100
gio open "zudoze://capture?from=gio" > "$out/gio.log" 2>&1
wait_for "$out/app.log" "from=gio" 100

# Typed, then the window closed through the window manager (its Alt+F4) well
# inside the pause after which the session is written anyway.
xdotool key ctrl+End
xdotool type --delay 20 " last"
wait_for "$out/app.log" " last]" 10
xdotool key alt+F4
for i in \$(seq 1 50); do kill -0 \$pid 2>/dev/null || break; sleep 0.2; done
kill -0 \$pid 2>/dev/null && { echo "CLOSE still running" >> "$out/checks.log"; kill \$pid; }
wait \$pid 2>/dev/null
cd "$work/notes"
"$app" > "$out/app2.log" 2> "$out/app2.err" &
pid=\$!
wait_for "$out/app2.log" "SMOKE ready" 150
wait_for "$out/app2.log" " last]" 50

# A new note's first save goes through the save dialog; the keys typed next reach the editor.
find_main
xdotool key ctrl+t
wait_for "$out/app2.log" "title=[new-1.md - Zudoze]" 50
xdotool type --delay 30 "fresh"
wait_for "$out/app2.log" "text=[fresh]" 50
xdotool key ctrl+s
wid=\$(timeout 30 xdotool search --sync --name "^Save\\\$" | head -1)
[ -n "\$wid" ] && { xdotool windowfocus --sync "\$wid" 2>/dev/null; sleep 0.8; xdotool key Return; }
wait_for "$out/app2.log" "status=[Saved new-1.md]" 50
xdotool type --delay 30 " more"
wait_for "$out/app2.log" "text=[fresh more] focused=true" 50
shot saved
stop_app
INNER

window_run
window_check "the page's title names the note" "title=[first.md - Zudoze]"
window_check "typing adds the unsaved mark" "title=[first.md * - Zudoze]"
checks=$(cat "$out/checks.log" 2>/dev/null)
if grep -qx "TITLE first.md - Zudoze" <<<"$checks" && grep -qx "TITLE first.md \* - Zudoze" <<<"$checks"; then
  window_pass "the window's own title follows"
else
  window_fail "the window's own title follows" "$(grep TITLE <<<"$checks" | tr '\n' ' ')"
fi
if grep -q '^Exec=[^"]*zudoze %U$' "$out/com.diridedovu.zudoze.desktop" 2>/dev/null; then
  window_pass "the desktop entry names the program unquoted"
else
  window_fail "the desktop entry names the program unquoted" "$(grep Exec "$out/com.diridedovu.zudoze.desktop" 2>/dev/null)"
fi
window_check "xdg-open of a zudoze:// link reaches the running window" 'SMOKE event capture-url "zudoze://capture?from=xdg-open"'
window_check "gio open of a zudoze:// link reaches the running window" 'SMOKE event capture-url "zudoze://capture?from=gio"'
window_check "the window asks the page before it closes" "SMOKE event zudoze://close-requested"
# Both typed parts are back (the live preview may hide the heading's marks, so no exact text).
before=$(grep -o 'text=\[[^]]*\]' "$out/app.log" 2>/dev/null | tail -1)
if grep -qE 'text=\[[^]]*typed[^]]*last\]' "$out/app2.log" 2>/dev/null && ! grep -q "CLOSE still running" "$out/checks.log"; then
  window_pass "text typed just before the close is back after a restart"
else
  window_fail "text typed just before the close is back after a restart" "before: $before"
fi
if grep -qF "text=[fresh more] focused=true" "$out/app2.log" 2>/dev/null; then
  window_pass "after the first save of a new note the next keys reach the editor"
else
  window_fail "after the first save of a new note the next keys reach the editor" "$(grep state "$out/app2.log" | tail -1)"
fi
window_result
