#!/usr/bin/env bash
# The real window: a plan whose three rows of one person all overlap, shown in Resources mode, hatches each
# row once over the days it shares with the others, and the group is marked as overlapping.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup plan-resources "$root/e2e/smoke/plan-resources.js"
# Dated from today, so the bars stand in view when the chart opens.
start=$(date +%F)
cat > "$work/notes/plan.md" <<NOTE
# Busy week

| # | Task | Start | Days | % | Resource | Notes |
| --- | --- | --- | --- | --- | --- | --- |
| 1 | Draft | $start | 5 | | Ann | |
| 2 | Review | $(date -d "+1 day" +%F) | 2 | | Ann | |
| 3 | Call | $(date -d "+2 days" +%F) | 2 | | Ann | |

\`\`\`zudoze-plan
version: 1
start: $start
workdays: [mon, tue, wed, thu, fri, sat, sun]
holidays: []
view: { zoom: day, critical: false }
\`\`\`
NOTE

cat > "$work/inner.sh" <<INNER
start_app "$work/notes/plan.md"
wait_for "$out/app.log" "SMOKE ready" 150
find_main
click() { xdotool mousemove --window "\$main" \$(grep -m1 "SMOKE at \$1 " "$out/app.log" | awk '{print \$(NF-1), \$NF}') click 1; sleep 0.6; }
sleep 1
click resources
wait_for "$out/app.log" "hatches="
# Under load the window may show a frame late: give it time before the picture.
sleep 2
shot resources
stop_app
INNER

window_run
window_check "Resources mode groups the three rows under Ann and marks the overlap" "groups=[Ann 9d · 3 · ⚠] rows=4"
window_check "each overlapping row is hatched once, over the days it shares" "rows=4 hatches=3"
window_result
