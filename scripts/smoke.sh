#!/usr/bin/env bash
# Smoke test of the real window under Xvfb: it starts, the page loads from
# the app's scheme and calls a command, an inner frame is refused, a second
# launch with a file delivers "open-file-request". A screenshot is kept in
# build/smoke/. Last line: RESULT smoke: N passed, N failed.
set -uo pipefail
. "$(dirname "$0")/lib/window.sh"
window_setup smoke "$root/e2e/smoke/page.js"
printf '# First\n' > "$work/notes/first.md"
printf '# Second\n' > "$work/notes/second.md"

cat > "$work/inner.sh" <<INNER
start_app "$work/notes/first.md"
for i in \$(seq 1 200); do grep -q "SMOKE ready" "$out/app.log" && break; sleep 0.2; done
cd "$work/notes" && "$app" second.md > "$out/second.log" 2>&1
for i in \$(seq 1 50); do grep -q "open-file-request" "$out/app.log" && break; sleep 0.2; done
# Framework commands: a window manager (when installed) makes full screen
# real; the test presses the page's global shortcut and answers its dialog.
for i in \$(seq 1 50); do grep -q "SMOKE plugins-ready" "$out/app.log" && break; sleep 0.2; done
if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & sleep 1; fi
xdotool key ctrl+alt+k
wid=\$(timeout 30 xdotool search --sync --name "Smoke open" | head -1)
if [ -n "\$wid" ]; then
  xdotool windowfocus --sync "\$wid" 2>/dev/null; sleep 0.5
  xdotool type --delay 30 "$work/notes/first.md"; sleep 0.3; xdotool key Return
fi
# A loaded machine can map a dialog before it takes keys: press Return until it goes.
for name in "Smoke message" "Smoke save"; do
  wid=\$(timeout 30 xdotool search --sync --name "\$name" | head -1)
  for try in 1 2 3 4 5; do
    [ -n "\$wid" ] && xdotool search --name "\$name" >/dev/null 2>&1 || break
    xdotool windowfocus --sync "\$wid" 2>/dev/null; sleep 0.8; xdotool key Return; sleep 1
  done
done
for i in \$(seq 1 50); do grep -q "SMOKE plugins-done" "$out/app.log" && break; sleep 0.2; done
main=\$(xdotool search --onlyvisible --name "Zudoze\$" | head -1)
[ -n "\$main" ] && xdotool windowactivate --sync "\$main" 2>/dev/null
for i in \$(seq 1 50); do grep -q "SMOKE tab-at" "$out/app.log" && break; sleep 0.2; done
at=\$(grep -m1 "SMOKE tab-at" "$out/app.log" | cut -d" " -f3,4)
[ -n "\$at" ] && [ -n "\$main" ] && xdotool mousemove --window "\$main" \$at click 1
for i in \$(seq 1 50); do grep -q "SMOKE editor-focused" "$out/app.log" && break; sleep 0.2; done
sleep 0.5
xdotool type --delay 20 "Typed in the window."
xdotool key ctrl+s
for i in \$(seq 1 50); do grep -q "Typed in the window." "$work/notes/first.md" && break; sleep 0.2; done
cp "$work/notes/first.md" "$out/first-after-save.md"
sleep 1
shot window
stop_app
exit 0
INNER
window_run

check() { window_check "$@"; }
check "page served from the app scheme" "SMOKE origin zudoze-app://localhost"
check "a command answers" 'SMOKE invoke {"ok":"desktop"}'
check "unknown command" 'SMOKE unknown {"error":"Command no_such_command not found"}'
check "an inner frame sees no command handler" 'SMOKE frame no-handler'
check "requests of the wrong shape do not stop the door" 'SMOKE after-odd {"error":"Command  not found"}'

check "second launch delivers the file" "SMOKE event open-file-request \"$work/notes/second.md\""
check "a framework command not granted is refused" 'SMOKE plugin refused {"error":"Command plugin:window|set_size not allowed by ACL"}'
check "a global shortcut is registered" 'SMOKE plugin shortcut {"ok":null}'
check "the shortcut pressed with xdotool reaches the page" 'SMOKE event global-shortcut:event {"shortcut":"Control+Alt+K","handler":1,"state":"Pressed"}'
if command -v openbox >/dev/null; then
  check "full screen fills the screen" 'SMOKE plugin fullscreen on {"ok":true} 1400x900 of 1400x900'
else
  check "full screen on" 'SMOKE plugin fullscreen on {"ok":true}'
fi
check "full screen off" 'SMOKE plugin fullscreen off {"ok":false}'
check "the open dialog answered by the test" "SMOKE plugin dialog {\"ok\":\"$work/notes/first.md\"}"
check "the picked file is readable" 'SMOKE plugin read {"ok":"# First\n"}'
check "a message dialog accepted" 'SMOKE plugin message {"ok":true}'
check "the save dialog's pick is written and read back" 'SMOKE plugin reread {"ok":"saved text"}'
if grep -q "Typed in the window." "$out/first-after-save.md" 2>/dev/null && grep -q "# First" "$out/first-after-save.md"; then
  window_pass "a note from the command line typed in and saved with Ctrl+S"
else
  window_fail "a note from the command line typed in and saved with Ctrl+S"
fi
if [ -s "$out/window.png" ]; then window_pass screenshot; else window_fail screenshot; fi
window_result
