#!/usr/bin/env bash
# The real window with the phone layout forced: a note swiped away lands in the
# notes trash, the Settings section counts it, its trash page restores it; the
# text size buttons answer; every key typed into an export font field is kept
# and stored; a Knowledge Base row swipes open under a real mouse drag.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup mobile-settings "$root/e2e/smoke/mobile-settings.js"
export ZUDOZE_SMOKE_PRELOAD="${ZUDOZE_SMOKE_PRELOAD:-};try{localStorage.setItem(\"zudoze.forceMobile\",\"true\")}catch(e){}"
# The workspace lies in the data folder, named with ".dev" in development builds.
for data in "$XDG_DATA_HOME/com.diridedovu.zudoze" "$XDG_DATA_HOME/com.diridedovu.zudoze.dev"; do
  mkdir -p "$data/mobile-workspace/notes" "$data/mobile-workspace/knowledge"
  printf '# Hello\n\nFrom the phone layout.\n' > "$data/mobile-workspace/notes/hello.md"
  printf -- '---\ntitle: "First entry"\ntags: []\ntype: personal\nstatus: curated\ncreated: 2026-01-01T10:00:00\nupdated: 2026-01-01T10:00:00\n---\nBody\n' \
    > "$data/mobile-workspace/knowledge/first-entry.md"
done

cat > "$work/inner.sh" <<INNER
"$app" > "$out/app.log" 2> "$out/app.err" &
pid=\$!
wait_for "$out/app.log" "SMOKE ready" 150
main=\$(xdotool search --onlyvisible --name "Zudoze" | head -1)
[ -n "\$main" ] && xdotool windowactivate --sync "\$main" 2>/dev/null
xdotool windowsize "\$main" 390 800
sleep 1.5
pos() { grep "SMOKE at \$1 " "$out/app.log" | tail -1 | awk '{print \$(NF-1), \$NF}'; }
click() { xdotool mousemove --window "\$main" \$(pos \$1) click 1; sleep 0.6; }
# A left swipe with the mouse held: press, move in steps, release.
swipe_left() {
  set -- \$(pos \$1)
  xdotool mousemove --window "\$main" \$1 \$2 mousedown 1
  for dx in 10 30 60 90 110; do xdotool mousemove --window "\$main" \$((\$1 - dx)) \$2; sleep 0.05; done
  xdotool mouseup 1; sleep 0.6
}
wait_for "$out/app.log" "files=[hello.md]"
swipe_left hello
wait_for "$out/app.log" "rowshift=-76"
import -window root "$out/swiped.png" 2>/dev/null || true
click delete
# The undo toast sits over the lower part of the screen for 6 seconds.
sleep 6.5
click tab-Settings
wait_for "$out/app.log" "trash=[1 item(s)]"
click larger
wait_for "$out/app.log" "size=[107%]"
sleep 0.8
click mainfont
wait_for "$out/app.log" "focus=true"
xdotool type --delay 40 "Noto Sans Thai"
wait_for "$out/app.log" "stored=[Noto Sans Thai]"
sleep 0.5
sleep 0.8
import -window root "$out/settings.png" 2>/dev/null || true
click trash
wait_for "$out/app.log" "names=[hello.md]"
sleep 0.3
import -window root "$out/trash.png" 2>/dev/null || true
click restore
wait_for "$out/app.log" "empty=true"
click back
click tab-Files
wait_for "$out/app.log" "files=[hello.md]"
click tab-KB
wait_for "$out/app.log" "SMOKE at kbrow"
sleep 0.5
swipe_left kbrow
wait_for "$out/app.log" "kbshift=-76"
import -window root "$out/kb.png" 2>/dev/null || true
kill \$pid 2>/dev/null; wait \$pid 2>/dev/null
INNER

window_run
notes=$(ls -d "$work"/home/data/com.diridedovu.zudoze*/mobile-workspace/notes 2>/dev/null | head -1)
window_check "a mouse drag swipes a file row open to its delete action" "rowshift=-76"
if grep "SMOKE state" "$out/app.log" | grep -q "rowshift=-76 .*trashicons=[1-9]"; then
  window_pass "the uncovered delete action shows its icon"
else
  window_fail "the uncovered delete action shows its icon"
fi
window_check "the Settings section counts the deleted note in the trash" "trash=[1 item(s)]"
window_check "A+ raises the editor text size" "size=[107%]"
window_check "every key typed into an export font field is kept and stored" "stored=[Noto Sans Thai] focus=true"
window_check "the trash page lists the deleted note" "trashpage=true names=[hello.md]"
window_check "Restore empties the trash page" "trashpage=true names=[] empty=true"
window_check "a Knowledge Base row swipes open under a real drag" "kbshift=-76"
if [ -n "$notes" ] && [ -f "$notes/hello.md" ] && grep -q "From the phone layout." "$notes/hello.md"; then
  window_pass "the restored note is back in the notes folder with its text"
else
  window_fail "the restored note is back in the notes folder with its text" "notes: $(ls "$notes" 2>/dev/null | tr '\n' ' ')"
fi
window_result
