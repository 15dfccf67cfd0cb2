#!/usr/bin/env bash
# What a new user meets in the real window under Xvfb: a 150-line note that
# opens with a table and a picture named with parentheses shows both drawn and
# keeps its toolbar (Export opens with a mouse click); Ctrl+Shift+I focuses the
# outline; Fix list numbering renumbers; a PNG put on the desktop clipboard
# with xclip is pasted with Ctrl+V into assets/; renaming keeps ".md"; the
# settings dialog and the Knowledge Base page at the default size; Ctrl+A
# outside text selects nothing. Screenshots
# are kept in build/window/firstuse/.
# Last line: RESULT firstuse: N passed, N failed.
set -uo pipefail
. "$(dirname "$0")/lib/window.sh"
window_setup firstuse "$root/e2e/window/firstuse.js"
mkdir -p "$work/notes/assets" "$work/kb"
export ZUDOZE_SMOKE_PRELOAD="${ZUDOZE_SMOKE_PRELOAD:-};try{localStorage.setItem(\"zudoze.kb.root\",\"$work/kb\")}catch(e){}"

# Two small PNGs: the note's picture and the one "copied" in another program.
python3 - "$work/notes/assets/photo (1).png" "$work/clip.png" <<'PY'
import struct, sys, zlib
def png(path, w, h, rgb):
    raw = b"".join(b"\0" + bytes(rgb) * w for _ in range(h))
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
png(sys.argv[1], 60, 40, (200, 60, 60))
png(sys.argv[2], 30, 20, (40, 120, 200))
PY
{
  printf '| Name | Value |\n| --- | --- |\n| one | 1 |\n\n![one](<assets/photo (1).png>)\n\n# First\n\n1. a\n1. b\n7. c\n\n## Second\n\n'
  for i in $(seq 1 136); do printf 'Line %d of a long note.\n' "$i"; done
} > "$work/notes/long.md"

cat > "$work/inner.sh" <<INNER
start_app "$work/notes/long.md"
wait_for "$out/app.log" "SMOKE ready" 200
find_main
sleep 0.5
shot long-note
click export
wait_for "$out/app.log" "SMOKE export-menu" 50
shot export-menu
xdotool key Escape
sleep 0.5
xdotool key ctrl+shift+i
wait_for "$out/app.log" "SMOKE outline-focus" 50
shot outline
xdotool key Escape
wait_for "$out/app.log" "SMOKE paste-ready" 50
xclip -selection clipboard -t image/png -i "$work/clip.png" &
sleep 0.5
xdotool key ctrl+End
xdotool key ctrl+v
wait_for "$out/app.log" "SMOKE paste-status" 50
xdotool key ctrl+s
wait_for "$out/app.log" "SMOKE rename-ready" 50
cp "$work/notes/long.md" "$out/long-saved.md"
ls "$work/notes/assets" > "$out/assets.txt"
xdotool type --delay 30 "Ideas and plans"
xdotool key Return
wait_for "$out/app.log" "SMOKE settings-capture" 150
sleep 0.3
shot settings-capture
wait_for "$out/app.log" "SMOKE settings-appearance" 50
sleep 0.3
shot settings-appearance
xdotool key Escape
wait_for "$out/app.log" "SMOKE kb-ready" 50
sleep 0.5
shot kb
wait_for "$out/app.log" "SMOKE select-ready" 50
xdotool key ctrl+a
wait_for "$out/app.log" "SMOKE select-all" 50
ls "$work/notes" > "$out/notes.txt"
stop_app
exit 0
INNER
window_run 240

file_has() { grep -qF -- "$2" "$out/$1" 2>/dev/null; }
window_check "the toolbar keeps its height on a long note" "clipped=no"
window_check "the toolbar wraps rather than overflows" "SMOKE toolbar-overflow no"
window_check "a note that opens with a table shows it drawn" "SMOKE table-drawn 1"
window_check "a picture whose name has parentheses is drawn" "SMOKE picture-drawn 60"
window_check "a mouse click on Export opens its menu, one line an entry" "SMOKE export-menu open embedded-one-line=yes"
window_check "Ctrl+Shift+I focuses the outline's first row" "SMOKE outline-focus First"
window_check "Fix list numbering says what it changed" "SMOKE fix-status [List numbering fixed on 2 lines (Ctrl+Z to undo)]"
window_check "Ctrl+V of a copied PNG pastes it into assets" "SMOKE paste-status [Pasted image into ./assets]"
if file_has long-saved.md "![](assets/pasted.png)" && file_has assets.txt "pasted.png"; then
  window_pass "the pasted picture is a file in assets/ linked from the saved note"
else window_fail "the pasted picture is a file in assets/ linked from the saved note"; fi
if file_has long-saved.md "2. b" && file_has long-saved.md "3. c"; then
  window_pass "the renumbered list is saved"
else window_fail "the renumbered list is saved"; fi
window_check "the rename box selects the name without its extension" "SMOKE rename-selection 0-4 of [long.md]"
if file_has notes.txt "Ideas and plans.md"; then window_pass "a name typed without an extension keeps .md"
else window_fail "a name typed without an extension keeps .md" "$(cat "$out/notes.txt" 2>/dev/null | tr '\n' ' ')"; fi
if grep -E "SMOKE settings-nav heights=[0-9]+$" "$out/app.log" >/dev/null; then window_pass "selecting Quick Capture keeps every navigation entry on one line"
else window_fail "selecting Quick Capture keeps every navigation entry on one line"; fi
if grep -E "SMOKE font-cards widths=[0-9]+ clipped=no" "$out/app.log" >/dev/null; then window_pass "the font cards are one width and nothing is cut"
else window_fail "the font cards are one width and nothing is cut"; fi
window_check "the tags field of a new Knowledge Base entry fills its row" "fills=yes"
window_check "Ctrl+A outside a text field selects nothing" "SMOKE select-all 0"
window_result
