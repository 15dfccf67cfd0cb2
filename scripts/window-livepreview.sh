#!/usr/bin/env bash
# The live preview in the real window under Xvfb: a note with a heading, a
# list, a task and a table shows finished in live and in reading mode, and
# plain in source mode; the screenshots of the editor differ where the marks
# are hidden; a click on the task box (xdotool) checks the task; a code
# block's Copy button puts its text on the clipboard; keys typed into a table
# cell, then Ctrl+Z, undo them through the editor and the cell keeps the focus.
# Screenshots are kept in build/window/livepreview/.
# Last line: RESULT livepreview: N passed, N failed.
set -uo pipefail
. "$(dirname "$0")/lib/window.sh"
window_setup livepreview "$root/e2e/window/livepreview.js"
printf '# Groceries\n\n- apples\n- pears\n- [ ] call the baker\n\n| Item | Qty |\n| --- | --- |\n| eggs | 6 |\n\n```sh\necho <b>bread</b>\n```\n\nDone.\n' > "$work/notes/list.md"

cat > "$work/inner.sh" <<INNER
start_app "$work/notes/list.md"
main=""
shot() {
  wait_for "$out/app.log" "SMOKE phase \$1" 150 || return
  [ -z "\$main" ] && main=\$(xdotool search --onlyvisible --name "Zudoze\$" | head -1)
  # Under load the window may not have painted yet: take it again until it shows more than a plain fill.
  for i in 1 2 3 4 5 6; do
    sleep 0.4
    import -window "\$main" "$out/\$1.png" 2>/dev/null || import -window root "$out/\$1.png" 2>/dev/null
    [ "\$(convert "$out/\$1.png" -format %k info: 2>/dev/null || echo 0)" -gt 16 ] && break
  done
}
shot live
wait_for "$out/app.log" "SMOKE task-at" 50
at=\$(grep -m1 "SMOKE task-at" "$out/app.log" | cut -d" " -f3-6)
set -- \$at
[ -n "\$main" ] && [ \$# -eq 4 ] && xdotool mousemove --window "\$main" \$((\$1 + \$3 / 2)) \$((\$2 + \$4 / 2)) click 1
wait_for "$out/app.log" "SMOKE cell-at" 100
at=\$(grep -m1 "SMOKE cell-at" "$out/app.log" | cut -d" " -f3-6)
set -- \$at
if [ -n "\$main" ] && [ \$# -eq 4 ]; then
  xdotool mousemove --window "\$main" \$((\$1 + \$3 / 2)) \$((\$2 + \$4 / 2)) click 1
  sleep 0.5; xdotool key End; xdotool type --delay 60 " dozen"
  sleep 0.6; xdotool key ctrl+z
  sleep 0.6; xdotool type --delay 60 "!"
  wait_for "$out/app.log" "SMOKE bold-at" 100
  at=\$(grep -m1 "SMOKE bold-at" "$out/app.log" | cut -d" " -f3-6)
  set -- \$at
  sleep 0.4; xdotool key shift+Home
  [ \$# -eq 4 ] && xdotool mousemove --window "\$main" \$((\$1 + \$3 / 2)) \$((\$2 + \$4 / 2)) click 1
fi
shot reading
shot source
wait_for "$out/app.log" "SMOKE done" 50
stop_app
exit 0
INNER
window_run

window_check "live mode shows the heading without its marks" 'SMOKE live heading "Groceries"'
window_check "live mode draws bullets and a task box" "SMOKE live bullets 2 tasks 1"
window_check "live mode draws the table with editable cells" "SMOKE live table cells 4"
window_check "a click on the task box checks the task" "SMOKE task checked"
window_check "a code block shows its language and copies its text, as text" 'SMOKE copied sh "echo <b>bread</b>"'
window_check "Ctrl+Z in a table cell undoes its typing and the cell keeps the keys" 'SMOKE cell after undo "6!"'
window_check "the toolbar's Bold formats the selected text of the cell being edited" 'SMOKE cell after bold "**6!**" pressed true'
window_check "reading mode shows the heading without its marks" 'SMOKE reading heading "Groceries"'
window_check "reading mode draws the table without controls or editable cells" "SMOKE reading editable cells 0 buttons 0"
window_check "source mode shows the plain Markdown" 'SMOKE source heading "# Groceries" styled 0'

# The editor's pixels: live and reading mode against source mode, over the
# heading's line and over the whole text.
differs() { # NAME A B GEOMETRY
  local n
  n=$(compare -metric AE -extract "$4" "$out/$2.png" "$out/$3.png" null: 2>&1 | cut -d" " -f1)
  n=${n%%.*}
  if [[ "$n" =~ ^[0-9]+$ ]] && [ "$n" -gt 0 ]; then window_pass "$1 ($n pixels differ)"; else window_fail "$1" "difference: $n"; fi
}
geometry() { # PHASE FIELD-OFFSET: x y w h from the phase line -> WxH+X+Y
  local f
  f=$(grep -m1 "SMOKE phase $1 " "$out/app.log" | cut -d" " -f$2-$(($2 + 3)))
  set -- $f
  [ $# -eq 4 ] && echo "${3}x${4}+${1}+${2}"
}
for p in live reading source; do
  colours=$(convert "$out/$p.png" -format %k info: 2>/dev/null || echo 0)
  if [ "$colours" -gt 16 ]; then window_pass "screenshot in $p mode shows the page"; else window_fail "screenshot in $p mode shows the page" "$colours colours"; fi
done
if [ -s "$out/live.png" ] && [ -s "$out/source.png" ]; then
  differs "live mode differs from source mode on the heading's line" live source "$(geometry source 8)"
  differs "live mode differs from source mode over the text" live source "$(geometry source 4)"
  differs "reading mode differs from source mode over the text" reading source "$(geometry source 4)"
fi
window_result
