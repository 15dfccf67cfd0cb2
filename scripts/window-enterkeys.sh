#!/usr/bin/env bash
# Enter in the real window, typed with real keys: a closing fence typed after
# indented Python closes the block, and Enter on an empty nested task item
# steps out of it without leaving a line of blanks.
# Last line: RESULT enterkeys: N passed, N failed.
set -uo pipefail
. "$(dirname "$0")/lib/window.sh"
window_setup enterkeys "$root/e2e/window/enterkeys.js"
: > "$work/notes/keys.md"

cat > "$work/inner.sh" <<INNER
start_app "$work/notes/keys.md"
wait_for "$out/app.log" "SMOKE ready" 200
find_main
xdotool type --delay 40 '\`\`\`python'
xdotool key Return
xdotool type --delay 40 'if x:'
xdotool key Return
xdotool type --delay 40 'y = 1'
xdotool key Return
xdotool type --delay 60 '\`\`\`'
xdotool key Return
xdotool type --delay 40 'after'
xdotool key Return Return
xdotool type --delay 40 -- '- [ ] a'
xdotool key Return Tab
xdotool type --delay 40 'b'
xdotool key Return Return
xdotool type --delay 40 'c'
sleep 0.3
xdotool key ctrl+s
wait_for "$out/app.log" "SMOKE saved" 50
sleep 0.3
shot typed
cp "$work/notes/keys.md" "$out/keys.md"
stop_app
exit 0
INNER
window_run 120

if grep -qx '```' "$out/keys.md" && grep -qx 'after' "$out/keys.md"; then
  window_pass "the closing fence sits at the opening fence's column"
else
  window_fail "the closing fence sits at the opening fence's column" "$(cat -A "$out/keys.md" 2>/dev/null | tr '\n' ' ')"
fi
if grep -qx -- '- \[ \] c' "$out/keys.md" && ! grep -qE '^[[:space:]]+$' "$out/keys.md"; then
  window_pass "Enter on the empty nested task stepped out, leaving no blank-filled line"
else
  window_fail "Enter on the empty nested task stepped out, leaving no blank-filled line" "$(cat -A "$out/keys.md" 2>/dev/null | tr '\n' ' ')"
fi
window_result
