#!/usr/bin/env bash
# The real window: when the page's web process ends (here: killed by its
# process id), the window loads the page again, which brings back the note's
# unsaved text from the session, says so in the status bar, and takes keys.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup crash "$root/e2e/smoke/shell.js"
printf 'kept\n' > "$work/notes/note.md"

cat > "$work/inner.sh" <<INNER
start_wm
start_app "$work/notes/note.md"
wait_for "$out/app.log" "SMOKE ready" 150
wait_for "$out/app.log" "title=[note.md - Zudoze]" 50
find_main
xdotool mousemove --window "\$main" \$(grep -m1 "SMOKE editor-at" "$out/app.log" | awk '{print \$(NF-1), \$NF}') click 1
sleep 0.5
xdotool key ctrl+End
xdotool type --delay 30 "unsaved words"
wait_for "$out/app.log" "unsaved words]" 50
# The session holds the text once its pause has run out, as after any typing.
for i in \$(seq 1 50); do grep -rqs "unsaved words" "\$HOME" --include=session.json && break; sleep 0.2; done
web=\$(pgrep -P \$pid -f WebKitWebProcess | head -1)
echo "WEBPID \$web" >> "$out/checks.log"
[ -n "\$web" ] && kill -9 "\$web"
for i in \$(seq 1 150); do [ "\$(grep -c 'SMOKE ready' "$out/app.log")" -ge 2 ] && break; sleep 0.2; done
for i in \$(seq 1 100); do awk 'f;/SMOKE ready/{n++; if(n==2) f=1}' "$out/app.log" | grep -q "restarted" && break; sleep 0.2; done
find_main
xdotool mousemove --window "\$main" \$(grep "SMOKE editor-at" "$out/app.log" | tail -1 | awk '{print \$(NF-1), \$NF}') click 1
sleep 0.5
xdotool key ctrl+End
xdotool type --delay 30 " again"
for i in \$(seq 1 50); do awk 'f;/SMOKE ready/{n++; if(n==2) f=1}' "$out/app.log" | grep -q "again]" && break; sleep 0.2; done
shot window
stop_app
INNER

window_run
after=$(awk 'f;/SMOKE ready/{n++; if(n==2) f=1}' "$out/app.log" 2>/dev/null)
if grep -q "^WEBPID [0-9]" "$out/checks.log" 2>/dev/null; then
  window_pass "the page's web process was found and ended"
else
  window_fail "the page's web process was found and ended" "$(cat "$out/checks.log" 2>/dev/null)"
fi
if [ "$(grep -c '^LOADED ' "$out/app.log")" -ge 2 ]; then
  window_pass "the window loads the page again"
else
  window_fail "the window loads the page again" "$(grep -c '^LOADED ' "$out/app.log") loads"
fi
if grep -q "unsaved words" <<<"$after"; then
  window_pass "the note's unsaved text is back"
else
  window_fail "the note's unsaved text is back" "$(tail -3 <<<"$after")"
fi
if grep -qF "status=[The page stopped unexpectedly and was restarted]" <<<"$after"; then
  window_pass "the status bar says the page was restarted"
else
  window_fail "the status bar says the page was restarted" "$(grep -o 'status=\[[^]]*\]' <<<"$after" | sort -u | tr '\n' ' ')"
fi
if grep -qE "unsaved words again\] focused=true" <<<"$after"; then
  window_pass "the restarted page takes keys"
else
  window_fail "the restarted page takes keys" "$(grep -o 'text=\[[^]]*\]' <<<"$after" | tail -1)"
fi
window_result
