#!/usr/bin/env bash
# A press beside a drawn table, in the real window under Xvfb with keys
# pressed by xdotool: right of one of its rows, the keys typed next land at
# the end of that row's last cell and are saved; with the caret in a cell, a
# press just right of the table takes the caret to the end of that row's
# last cell, and the key typed next neither lands under the table nor shows
# the table as raw text. Checked against the file on disk.
# Last line: RESULT tablebeside: N passed, N failed.
set -uo pipefail
. "$(dirname "$0")/lib/window.sh"
window_setup tablebeside "$root/e2e/window/tablebeside.js"
printf 'Intro\n\n| A | B |\n| --- | --- |\n| one | two |\n| three | four |\n\nend\n' > "$work/notes/table.md"

cat > "$work/inner.sh" <<INNER
start_app "$work/notes/table.md"
wait_for "$out/app.log" "SMOKE table-ready" 200
find_main
sleep 0.5
# saved TEXT: Ctrl+S, then wait until the file holds TEXT.
saved() { xdotool key ctrl+s; for i in \$(seq 1 50); do grep -qF -- "\$1" "$work/notes/table.md" && return 0; sleep 0.2; done; return 1; }
click below
click besideRow1
xdotool type --delay 80 "B2"
saved "twoB2"
cp "$work/notes/table.md" "$out/first.md"
sleep 0.3
click cellRow2
click justBesideRow2
xdotool type --delay 80 "C"
sleep 0.8
grep "SMOKE state" "$out/app.log" | tail -1 > "$out/after-key.txt"
saved "fourC"
cp "$work/notes/table.md" "$out/second.md"
shot table
stop_app
exit 0
INNER
window_run

file_is() { # DESCRIPTION FILE WANTED
  if [ "$(cat "$2" 2>/dev/null)" = "$3" ]; then window_pass "$1"; else window_fail "$1" "got: $(tr '\n' '/' < "$2" 2>/dev/null)"; fi
}
file_is "keys typed after a press right of a row land at the end of its last cell and are saved" "$out/first.md" \
  "$(printf 'Intro\n\n| A | B |\n| --- | --- |\n| one | twoB2 |\n| three | four |\n\nend')"
file_is "from a cell, a press just right of the table puts the caret at the end of that row's last cell" "$out/second.md" \
  "$(printf 'Intro\n\n| A | B |\n| --- | --- |\n| one | twoB2 |\n| three | fourC |\n\nend')"
if grep -q "tables=1 focus=cell:1:1" "$out/after-key.txt" 2>/dev/null; then
  window_pass "the table stays drawn after the key, with the cell keeping the keyboard"
else
  window_fail "the table stays drawn after the key, with the cell keeping the keyboard" "$(cat "$out/after-key.txt" 2>/dev/null)"
fi
window_result
