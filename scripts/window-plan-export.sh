#!/usr/bin/env bash
# The real window: a plan's Export menu offers Excel and HTML; the column dialog opens over the plan; the
# save dialog takes the suggested name beside the note; the saved page, run by WebKit, draws its table
# and chart.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup plan-export "$root/e2e/smoke/plan-export.js"
start=$(date +%F)
cat > "$work/notes/launch.md" <<NOTE
# Launch

| # | Task | Start | Days | % | Resource | Notes |
| --- | --- | --- | --- | --- | --- | --- |
| 1 | Phase | | | | | |
| 2 | Build | $start | 3 | 40 | Ann | |
| 3 | Test | | 2 | | Bob | |
| 4 | Ship | | 0 | | | |

\`\`\`zudoze-plan
version: 1
start: $start
workdays: [mon, tue, wed, thu, fri]
holidays: []
tree: { 1: [2, 3] }
view: { zoom: day, critical: false }
deps: { 3: [{ on: 2, type: FS, lag: 0 }], 4: [{ on: 3, type: FS, lag: 0 }] }
\`\`\`
NOTE

cat > "$work/inner.sh" <<INNER
start_app "$work/notes/launch.md"
wait_for "$out/app.log" "SMOKE ready" 150
find_main
sleep 1
click export
wait_for "$out/app.log" "menu=[Excel,HTML]"
click html
wait_for "$out/app.log" "dialog=true"
sleep 1.5
shot dialog
click dialog-export
# The save dialog opens with the suggested name in the note's folder: take it.
for i in \$(seq 1 40); do
  xdotool search --onlyvisible --name "Save" >/dev/null 2>&1 && break
  sleep 0.25
done
sleep 1
shot save
xdotool key Return
wait_for "$out/app.log" "status=[Exported launch.html]" 100
wait_for "$out/app.log" "SMOKE page " 100
sleep 0.5
shot page
cp "$work/notes/launch.html" "$out/" 2>/dev/null
stop_app
INNER

window_run
window_check "the plan's Export menu lists Excel and HTML" "menu=[Excel,HTML]"
window_check "the column dialog opens with every column ticked" "dialog=true ticks=9"
window_check "the page is saved beside the note under the suggested name" "status=[Exported launch.html]"
if [ -f "$work/notes/launch.html" ]; then window_pass "the file launch.html exists"; else window_fail "the file launch.html exists"; fi
window_check "WebKit runs the saved page: four rows, two bars, a bracket, a diamond, two links" "page rows=4 bars=2 summary=1 milestone=1 links=2 title=[launch: Plan] errors=[]"
window_result
