#!/usr/bin/env bash
# What is typed stays where it was typed, in the real window under Xvfb with
# keys pressed by xdotool: Ctrl+A in a table cell selects the cell's text, so
# the next key replaces it and nothing lands in the note, Shift+Enter at the
# cell's end stores one line break and Ctrl+Shift+G puts its token into the
# cell; and a new Knowledge Base entry keeps its caret and focus across its
# first autosave, so a body, a title or a tag typed on after the pause is one
# text on disk, in order. A screenshot is kept in build/window/typing/.
# Last line: RESULT typing: N passed, N failed.
set -uo pipefail
. "$(dirname "$0")/lib/window.sh"
window_setup typing "$root/e2e/window/typing.js"
mkdir -p "$work/kb"
export ZUDOZE_SMOKE_PRELOAD="${ZUDOZE_SMOKE_PRELOAD:-};try{localStorage.setItem(\"zudoze.kb.root\",\"$work/kb\");localStorage.setItem(\"zudoze.tokenGen\",'{\"kind\":\"hex\",\"length\":8}')}catch(e){}"
printf 'Intro\n\n| A | B |\n| --- | --- |\n| one | two |\n\nend\n' > "$work/notes/table.md"

cat > "$work/inner.sh" <<INNER
start_app "$work/notes/table.md"
wait_for "$out/app.log" "SMOKE table-ready" 200
find_main
sleep 0.5
click cell
wait_for "$out/app.log" "SMOKE cell-focused" 60
xdotool key ctrl+a
xdotool type --delay 60 "X"
wait_for "$out/app.log" "SMOKE cell " 100
# A line break at the cell's end, then a token from the keyboard shortcut.
xdotool key End shift+Return
sleep 0.3
xdotool key ctrl+shift+g
sleep 0.5
xdotool key ctrl+s
for i in \$(seq 1 50); do grep -q "X" "$work/notes/table.md" && break; sleep 0.2; done
cp "$work/notes/table.md" "$out/table.md"
wait_for "$out/app.log" "SMOKE kb-ready" 100
# Each entry: a first part, then, once the autosave has written the entry's
# file, the rest; the next entry starts once the whole text is on disk.
written() { local i; for i in \$(seq 1 100); do [ "\$(ls "$work/kb" | grep -c '\\.md\$')" -ge "\$1" ] && return 0; sleep 0.2; done; return 1; }
holds() { local i; for i in \$(seq 1 100); do grep -qxF -- "\$1" "$work/kb"/*.md 2>/dev/null && return 0; sleep 0.2; done; return 1; }
click body
xdotool type --delay 60 "Hello"
written 1; sleep 1
xdotool type --delay 60 " world"
holds "Hello world"
click new
sleep 1
click title
xdotool key ctrl+a BackSpace
xdotool type --delay 60 "Fix"
written 2; sleep 1
xdotool type --delay 60 " the printer"
holds "title: Fix the printer"
click new
sleep 1
click body
xdotool type --delay 60 "Note"
# WebKitGTK can hand the page a click before keys sent ahead of it; let the
# body take its last letter before the press moves the keyboard to the tags.
sleep 0.5
click tag
xdotool type --delay 60 "ho"
written 3; sleep 1
xdotool type --delay 60 "me"
xdotool key Return
holds "tags: [home]"
shot kb
stop_app
for f in "$work/kb"/*.md; do cat "\$f"; echo; done > "$out/entries.md" 2>/dev/null
exit 0
INNER
window_run

window_check "Ctrl+A in a cell selects its text: the typed key replaces it and the cell keeps the focus" "SMOKE cell text=[X] focused=true line1=[Intro]"
if grep -qxE "\| X<br>[0-9a-f]{8} \| two \|" "$out/table.md" 2>/dev/null && [ "$(head -1 "$out/table.md")" = "Intro" ]; then
  window_pass "the note on disk holds the key, one line break and the token in the cell, and nothing elsewhere"
else
  window_fail "the note on disk holds the key, one line break and the token in the cell, and nothing elsewhere" "$(tr '\n' '/' < "$out/table.md" 2>/dev/null)"
fi
entry_holds() { # DESCRIPTION LINE: some entry file holds LINE as a whole line
  if grep -qxF -- "$2" "$out/entries.md" 2>/dev/null; then window_pass "$1"; else window_fail "$1" "wanted the line: $2 in: $(tr '\n' '/' < "$out/entries.md" 2>/dev/null)"; fi
}
entry_holds "a new entry's body typed across its first autosave is saved in order" "Hello world"
entry_holds "a new entry's title typed across its first autosave stays one title" "title: Fix the printer"
entry_holds "a tag half typed when the new entry is first saved is kept" "tags: [home]"
window_result
