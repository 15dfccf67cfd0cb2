#!/usr/bin/env bash
# A picture renamed in the real window: its note's folder is opened in the
# sidebar, the picture is renamed from the tree's menu with the mouse and the
# keyboard, and the offer to update the links is taken. The note on disk then
# links the new name and the editor draws it; a link to a picture that is not
# there shows its markup as missing.
# Last line: RESULT picturerename: N passed, N failed.
set -uo pipefail
. "$(dirname "$0")/lib/window.sh"
window_setup picturerename "$root/e2e/window/picturerename.js"
mkdir -p "$work/notes/assets"
export ZUDOZE_SMOKE_PRELOAD="${ZUDOZE_SMOKE_PRELOAD:-};window.SMOKE_FOLDER=\"$work/notes\""

python3 - "$work/notes/assets/photo.png" <<'PY'
import struct, sys, zlib
w, h = 64, 40
raw = b"".join(b"\0" + bytes((200, 120, 40)) * w for _ in range(h))
chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                              + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
PY
printf '# Pictures\n\n![p](assets/photo.png)\n\nGone:\n\n![gone](assets/gone.png)\n\nEnd.\n' > "$work/notes/pictures.md"

cat > "$work/inner.sh" <<INNER
start_app "$work/notes/pictures.md"
wait_for "$out/app.log" "SMOKE photo-ready" 200
find_main
sleep 0.3
shot before
xdotool mousemove --window "\$main" \$(grep "SMOKE at photo " "$out/app.log" | tail -1 | awk '{print \$(NF-1), \$NF}') click 3
wait_for "$out/app.log" "SMOKE menu-ready" 50
click rename
wait_for "$out/app.log" "SMOKE prompt-ready" 50
xdotool key ctrl+a
xdotool type --delay 30 "shot.png"
xdotool key Return
wait_for "$out/app.log" "SMOKE offer-ready" 50
shot offer
click update
wait_for "$out/app.log" "SMOKE finished" 80
sleep 0.3
shot after
cp "$work/notes/pictures.md" "$out/pictures.md"
ls "$work/notes/assets" > "$out/assets.txt"
stop_app
exit 0
INNER
window_run 180

window_check "the picture is drawn" "picture-drawn 64"
window_check "a picture that is not there shows its markup" "missing-shown [![gone](assets/gone.png)]"
window_check "the rename offers to update the note's links" "offer [Update links to photo.png?"
window_check "the links were updated" "update-status [Updated links in 1 note(s)]"
if grep -qx "shot.png" "$out/assets.txt" && grep -qF "![p](assets/shot.png)" "$out/pictures.md" && grep -qF "![gone](assets/gone.png)" "$out/pictures.md"; then
  window_pass "the note on disk links the new name"
else
  window_fail "the note on disk links the new name" "$(cat "$out/assets.txt" "$out/pictures.md" 2>/dev/null | tr '\n' ' ')"
fi
window_check "the editor draws the renamed picture" "renamed-drawn 64"
window_result
