#!/usr/bin/env bash
# The real window: two plans open, one switched to Resources. Ctrl+Tab away and back, a pause, and the
# Knowledge Base opened and closed again each leave that plan in Resources and the other in Tasks.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup plan-modes "$root/e2e/window/plan-modes.js"
plan='# Launch

| # | Task | Start | Days | % | Resource | Notes |
| --- | --- | --- | --- | --- | --- | --- |
| 1 | Build | 2026-01-05 | 3 | | Ann | |
| 2 | Test | | 2 | | Bob | |

```zudoze-plan
version: 1
start: 2026-01-05
workdays: [mon, tue, wed, thu, fri]
holidays: []
view: { zoom: day, critical: false }
```'
printf '%s\n' "$plan" > "$work/notes/a.md"
printf '%s\n' "$plan" > "$work/notes/b.md"

cat > "$work/inner.sh" <<INNER
start_wm
start_app "$work/notes/a.md" "$work/notes/b.md"
wait_for "$out/app.log" "SMOKE ready" 150
wait_for "$out/app.log" "state tab=b.md mode=Tasks" 50
find_main
m=\$(mark); click resources; after \$m "state tab=b.md mode=Resources" && echo "step resources" >> "$out/steps.log"
m=\$(mark); xdotool key ctrl+Tab; after \$m "state tab=a.md mode=Tasks" && echo "step away a.md mode=Tasks" >> "$out/steps.log"
m=\$(mark); xdotool key ctrl+Tab; after \$m "state tab=b.md" && sleep 1 && echo "step back \$(grep 'SMOKE state' "$out/app.log" | tail -1)" >> "$out/steps.log"
m=\$(mark); click kb; after \$m "state tab=b.md mode=none"
m=\$(mark); click kb; after \$m "state tab=b.md mode=" && sleep 1 && echo "step kb \$(grep 'SMOKE state' "$out/app.log" | tail -1)" >> "$out/steps.log"
shot window
m=\$(mark); xdotool key ctrl+Tab; after \$m "state tab=a.md" && sleep 0.5 && echo "step other \$(grep 'SMOKE state' "$out/app.log" | tail -1)" >> "$out/steps.log"
stop_app
INNER

window_run
window_check "a click on Resources switches the shown plan" "state tab=b.md mode=Resources"
step_check "the other plan still shows Tasks after Ctrl+Tab" "step away a.md mode=Tasks"
step_check "after Ctrl+Tab back and a pause the plan is still in Resources" "step back SMOKE state tab=b.md mode=Resources"
step_check "after the Knowledge Base is opened and closed the plan is still in Resources" "step kb SMOKE state tab=b.md mode=Resources"
step_check "the other plan is still in Tasks after all that" "step other SMOKE state tab=a.md mode=Tasks"
window_result
