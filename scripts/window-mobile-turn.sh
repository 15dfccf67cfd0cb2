#!/usr/bin/env bash
# The phone and tablet layout keeps the open editor across a change between
# its wide and narrow forms (a tablet with a keyboard turned), in the real
# window under Xvfb with keys pressed by xdotool: keys typed after each change,
# and keys still being typed while the window changes, all reach the file, in
# order, and the editor keeps the keyboard.
# Last line: RESULT mobile-turn: N passed, N failed.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup mobile-turn "$root/e2e/smoke/mobile.js"
export ZUDOZE_SMOKE_PRELOAD="${ZUDOZE_SMOKE_PRELOAD:-};try{localStorage.setItem(\"zudoze.forceMobile\",\"true\")}catch(e){}"
for data in "$XDG_DATA_HOME/com.diridedovu.zudoze" "$XDG_DATA_HOME/com.diridedovu.zudoze.dev"; do
  mkdir -p "$data/mobile-workspace/notes" "$data/mobile-workspace/knowledge"
  printf '# Hello\n\nFrom the phone layout.\n' > "$data/mobile-workspace/notes/hello.md"
done

cat > "$work/inner.sh" <<INNER
start_app
wait_for "$out/app.log" "SMOKE ready" 150
find_main
xdotool windowsize "\$main" 1000 760
wait_for "$out/app.log" "width=1000 layout=wide" 50
sleep 1
click hello
wait_for "$out/app.log" "title=[hello.md]"
click edit
wait_for "$out/app.log" "SMOKE at text"
sleep 0.5
click text
xdotool key ctrl+End
# The pointer stays over what is left of the window at every width.
xdotool mousemove --window "\$main" 60 300
xdotool type --delay 60 "alpha "
xdotool windowsize "\$main" 390 760
wait_for "$out/app.log" "width=390 layout=narrow" 50
sleep 0.8
xdotool type --delay 60 "bravo "
xdotool windowsize "\$main" 1000 760
wait_for "$out/app.log" "width=1000 layout=wide" 50
sleep 0.8
xdotool type --delay 60 "charlie "
# Keys on their way while the layout changes.
xdotool type --delay 90 "delta echo foxtrot" &
typing=\$!
sleep 0.5
xdotool windowsize "\$main" 390 760
wait \$typing
sleep 0.8
grep "SMOKE state" "$out/app.log" | tail -1 > "$out/last-state.txt"
wait_for "$out/app.log" "save=[Saved]" 50
sleep 2
shot turned
stop_app
INNER

window_run
notes=$(ls -d "$work"/home/data/com.diridedovu.zudoze*/mobile-workspace/notes 2>/dev/null)
got=$(cat $(for d in $notes; do echo "$d/hello.md"; done) 2>/dev/null | tail -1)
if [ "$got" = "alpha bravo charlie delta echo foxtrot" ]; then window_pass "every key typed across the layout changes reaches the file, in order"; else window_fail "every key typed across the layout changes reaches the file, in order" "last line: $got"; fi
if grep -q "layout=narrow .*editor=true .*focus=cm-content" "$out/last-state.txt" 2>/dev/null; then
  window_pass "the editor stays open and keeps the keyboard after the change"
else
  window_fail "the editor stays open and keeps the keyboard after the change" "$(cat "$out/last-state.txt" 2>/dev/null)"
fi
window_result
