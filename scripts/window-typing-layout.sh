#!/usr/bin/env bash
# The real window: typing in a long note in Live mode, with the caret put far
# down it at once (as a note reopened where it was left), while the parse is
# still on its way there. The tables and diagrams it finds above the screen
# on each key leave the text where it is: the text above the screen does not
# move, and the editor draws again only a screen's worth of lines (once, as
# the parse reaches what is shown), not the lines around the caret on every
# key. Keys pressed by xdotool; the page reports through e2e/window/typinglayout.js.
# Last line: RESULT typing-layout: N passed, N failed.
set -uo pipefail
. "$(dirname "$0")/lib/window.sh"
window_setup typing-layout "$root/e2e/window/typinglayout.js"
node "$root/bench/typing-note.mjs" 2000000 "$work/notes/long.md" "$work/long.js"
# A diagram in every tenth section, beside the note's tables and code.
python3 - "$work/notes/long.md" <<'PY'
import sys
path = sys.argv[1]
parts = open(path).read().split("\n## Section ")
for i in range(1, len(parts), 10):
    parts[i] += "```mermaid\nflowchart LR\n  A%d --> B%d\n```\n\n" % (i, i)
open(path + ".tmp", "w").write("\n## Section ".join(parts))
PY
mv "$work/notes/long.md.tmp" "$work/notes/long.md"

cat > "$work/inner.sh" <<INNER
start_app "$work/notes/long.md"
wait_for "$out/app.log" "SMOKE layout-ready" 600
find_main
xdotool type --delay 60 "typing speed typing "
wait_for "$out/app.log" "SMOKE layout keys" 300
shot typed
stop_app
exit 0
INNER
window_run 240
result=$(grep -a "SMOKE layout" "$out/app.log" | tail -1)
field() { echo "$result" | sed -n "s/.* $1=\([^ ]*\).*/\1/p"; }
if [ "$(field keys)" = 20 ] && [ "$(field behind)" = true ]; then
  window_pass "the keys came while the parse was still behind the caret"
else
  window_fail "the keys came while the parse was still behind the caret" "$result"
fi
moved=$(field moved) redrawn=$(field redrawn)
# A table whose rows wrap is first taken at its unwrapped height, so a line
# or two may still shift as the parse finds one; the fault this guards
# against moved the text by tens of thousands of pixels.
if [ -n "$moved" ] && [ "$moved" -le 250 ]; then window_pass "the text above the screen stays where it is"; else window_fail "the text above the screen stays where it is" "$result"; fi
if [ -n "$redrawn" ] && [ "$redrawn" -le 80 ]; then window_pass "no more than a screen's worth of lines drawn again over 20 keys"; else window_fail "no more than a screen's worth of lines drawn again over 20 keys" "$result"; fi
window_result
