#!/usr/bin/env bash
# The real window with the phone layout forced: the Files list shows the app's
# notes folder with icons, a note opens, and what is typed into it reaches the
# file; then the window is narrowed to a phone's width and nothing overflows;
# last, what is typed in a new Knowledge Base entry reaches a file of its own.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup mobile "$root/e2e/smoke/mobile.js"
export ZUDOZE_SMOKE_PRELOAD="${ZUDOZE_SMOKE_PRELOAD:-};try{localStorage.setItem(\"zudoze.forceMobile\",\"true\")}catch(e){}"
# The workspace lies in the data folder, named with ".dev" in development builds.
for data in "$XDG_DATA_HOME/com.diridedovu.zudoze" "$XDG_DATA_HOME/com.diridedovu.zudoze.dev"; do
  mkdir -p "$data/mobile-workspace/notes/projects" "$data/mobile-workspace/knowledge"
  printf '# Hello\n\nFrom the phone layout.\n' > "$data/mobile-workspace/notes/hello.md"
  printf '{"a": 1}\n' > "$data/mobile-workspace/notes/config.json"
  touch -d "2 hours ago" "$data/mobile-workspace/notes/config.json"
done

cat > "$work/inner.sh" <<INNER
start_app
wait_for "$out/app.log" "SMOKE ready" 150
find_main
sleep 1
click hello
wait_for "$out/app.log" "title=[hello.md]"
click edit
wait_for "$out/app.log" "SMOKE at text"
sleep 0.5
click text
xdotool key ctrl+End
xdotool type --delay 40 " typed in WebKit"
wait_for "$out/app.log" "save=[Saved]"
sleep 0.5
shot editor
# A phone's width: the narrow layout with the open note, then the list.
xdotool windowsize "\$main" 390 800
wait_for "$out/app.log" "width=390 layout=narrow" 50
sleep 1
shot phone-editor
click back
wait_for "$out/app.log" "width=390 layout=narrow rows=[projects,hello.md,config.json] tab-icons=3 row-icons=3 editor=false" 50
shot phone-list
# A new Knowledge Base entry: what is typed in its body is written to a file of its own.
click kbtab
wait_for "$out/app.log" "SMOKE at kbnew" 50
click kbnew
wait_for "$out/app.log" "editor=true title=[Knowledge Base]" 50
sleep 0.5
click text
xdotool type --delay 40 "entry typed in WebKit"
wait_for "$out/app.log" "title=[Knowledge Base] save=[Saved]" 100
sleep 0.5
shot phone-kb
stop_app
INNER

window_run
notes=$(ls -d "$work"/home/data/com.diridedovu.zudoze*/mobile-workspace/notes 2>/dev/null)
window_check "the Files list shows the app's notes folder" "rows=[projects,hello.md,config.json]"
window_check "the tab bar and the rows draw their icons" "tab-icons=3 row-icons=3"
window_check "a note opens in the editor screen" "editor=true title=[hello.md]"
if grep -qs "typed in WebKit" $(for d in $notes; do echo "$d/hello.md"; done); then window_pass "every keystroke reaches the file"; else window_fail "every keystroke reaches the file"; fi
kb=$(ls -d "$work"/home/data/com.diridedovu.zudoze*/mobile-workspace/knowledge 2>/dev/null)
if grep -rqsF "entry typed in WebKit" $kb; then window_pass "what is typed in a new Knowledge Base entry reaches its file"; else window_fail "what is typed in a new Knowledge Base entry reaches its file" "$(ls $kb 2>&1 | tr '\n' ' ')"; fi
window_check "at a phone's width the list comes back with nothing overflowing" "width=390 layout=narrow rows=[projects,hello.md,config.json] tab-icons=3 row-icons=3 editor=false"
# The frames of the resize itself (the wide layout at a narrow width) do not count.
if grep "SMOKE state width=390 layout=narrow" "$out/app.log" | grep -q "overflow=[1-9]"; then window_fail "nothing overflows at a phone's width"; else window_pass "nothing overflows at a phone's width"; fi
window_result
