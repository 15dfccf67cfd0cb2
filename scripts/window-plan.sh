#!/usr/bin/env bash
# The real window: a note with a plan block opens as a plan (table beside the Gantt chart, toolbar icons
# drawn); a task is added with the mouse, "Ann Lee" typed into a Resource cell keeps its space, the
# predecessor popover's field takes the keys typed after it opens, and a press on the % cell takes digits.
# Then a plan of sixteen tasks: task 7 deleted, the name box opened on the row task 15 moved to, Ctrl+Z:
# the rows move back and the box closes, so the keys typed next rename no task in the saved file (only
# the edit made after it, in a box opened again, is saved).
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup plan "$root/e2e/smoke/plan.js"
# Dated from today, so the bars stand beside the today line in the screenshot.
start=$(date +%F)
month=$(LC_ALL=C date +'%b %Y')
cat > "$work/notes/plan.md" <<NOTE
# Launch

| # | Task | Start | Days | % | Resource | Notes |
| --- | --- | --- | --- | --- | --- | --- |
| 1 | Build | $start | 3 | 40 | Ann | |
| 2 | Test | | 2 | | Bob | |
| 3 | Ship | | 0 | | | |

\`\`\`zudoze-plan
version: 1
start: $start
workdays: [mon, tue, wed, thu, fri]
holidays: [$(date -d "+3 days" +%F)]
view: { zoom: day, critical: false }
deps: { 2: [{ on: 1, type: FS, lag: 0 }], 3: [{ on: 2, type: FS, lag: 0 }] }
\`\`\`
NOTE

{
  printf '# Many\n\n| # | Task | Start | Days | %% | Resource | Notes |\n| --- | --- | --- | --- | --- | --- | --- |\n'
  for i in $(seq 1 16); do printf '| %d | Task %d | | 1 | | | |\n' "$i" "$i"; done
  printf '\n```zudoze-plan\nversion: 1\nstart: %s\nworkdays: [mon, tue, wed, thu, fri]\n```\n' "$start"
} > "$work/notes/many.md"

cat > "$work/inner.sh" <<INNER
start_app "$work/notes/plan.md"
wait_for "$out/app.log" "SMOKE ready" 150
find_main
click() { xdotool mousemove --window "\$main" \$(grep -m1 "SMOKE at \$1 " "$out/app.log" | awk '{print \$(NF-1), \$NF}') click 1; sleep 0.6; }
sleep 2
shot plan
click resource
# Under load the page may take the click after keys sent right behind it: type once the field has the focus.
wait_for "$out/app.log" "focus=resource value=[Bob]"
xdotool key ctrl+a
xdotool type --delay 40 "Ann Lee"
wait_for "$out/app.log" "value=[Ann Lee]"
# The predecessor popover's field has the focus once it shows: the keys typed next land in it.
click pred1
wait_for "$out/app.log" "focus=pred value=[]"
xdotool type --delay 40 "9"
wait_for "$out/app.log" "focus=pred value=[9]"
# Under load the window may show a frame late: give it time before the picture.
sleep 2
shot popover
# Cleared before closing, so the plan is left as it was.
xdotool key BackSpace
wait_for "$out/app.log" "focus=pred value=[]"
xdotool key Escape
# A press on the % cell turns it into a field that keeps the focus, and the digits typed replace the percent.
click pct1
wait_for "$out/app.log" "focus=percent value=[40]"
xdotool type --delay 40 "75"
wait_for "$out/app.log" "focus=percent value=[75]"
xdotool key Tab
wait_for "$out/app.log" "pct1=[75%]"
click row2
click add
wait_for "$out/app.log" "rows=4"
sleep 0.5
shot window
stop_app
cp "$out/app.log" "$out/first.log"

start_app "$work/notes/many.md"
wait_for "$out/app.log" "SMOKE ready" 150
find_main
sleep 2
click row7
xdotool key Delete
wait_for "$out/app.log" "task14=[Task 15]"
click task14
wait_for "$out/app.log" "focus=task value=[Task 15]"
xdotool key ctrl+z
wait_for "$out/app.log" "task14=[Task 14]"
sleep 0.5
xdotool type --delay 40 " edited"
xdotool key Return
sleep 0.5
shot undo
# A deliberate edit after it, so the file is saved whatever the keys above did.
click task14
wait_for "$out/app.log" "focus=task value=[Task 14]"
xdotool key End
xdotool type --delay 40 " kept"
xdotool key Return
wait_for "$out/app.log" "task14=[Task 14 kept]"
xdotool key ctrl+s
sleep 2
stop_app
cat "$out/app.log" >> "$out/first.log"
mv "$out/first.log" "$out/app.log"
INNER

window_run 300
window_check "a plan note opens as a plan with three rows and two bars" "rows=3 bars=2"
window_check "the toolbar's icons are drawn" "icons-drawn=true"
window_check "the chart's axis is labelled" "$month"
window_check "a Resource cell keeps every keystroke, the space included" "focus=resource value=[Ann Lee]"
window_check "the predecessor popover's field takes the keys typed after it opens" "focus=pred value=[9]"
window_check "a press on the % cell gives a field that takes the digits typed" "focus=percent value=[75]"
window_check "the typed percent is stored" "pct1=[75%]"
window_check "Add task adds a row" "rows=4 bars=3"
window_check "deleting task 7 moves task 15 onto row 14" "task14=[Task 15]"
window_check "the name box opens on that row" "focus=task value=[Task 15]"
window_check "Ctrl+Z brings task 14 back to its row" "task14=[Task 14]"
saved="$work/notes/many.md"
if grep -qE '^\| 14 +\| Task 14 kept +\|' "$saved" && grep -qE '^\| 15 +\| Task 15 +\|' "$saved" && ! grep -q edited "$saved"; then
  window_pass "the keys typed after the undo rename no task in the saved file"
else
  window_fail "the keys typed after the undo rename no task in the saved file" "$(grep -E '^\| 1[3-6] ' "$saved" | tr '\n' ' ')"
fi
window_result
