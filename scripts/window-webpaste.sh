#!/usr/bin/env bash
# Web content pasted in the real window: a clipboard owner offers only HTML and
# plain text, as a browser does after a copy, and Ctrl+V lands it in a note.
# The note on disk holds plain spaces where the page showed spaces, and a
# picture whose address has parentheses is downloaded from a loopback server
# into assets/; a web picture written with escaped parentheses is drawn.
# Last line: RESULT webpaste: N passed, N failed.
set -uo pipefail
. "$(dirname "$0")/lib/window.sh"
window_setup webpaste "$root/e2e/window/webpaste.js"
owner="$root/build/tests/zudoze-clipboard-owner"
mkdir -p "$work/notes" "$work/site"

python3 - "$work/site/my pic (1).png" <<'PY'
import struct, sys, zlib
w, h = 48, 32
raw = b"".join(b"\0" + bytes((30, 150, 90)) * w for _ in range(h))
chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                              + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
PY
# The pictures come from this machine only: a server on the loopback address.
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/site" > "$work/server.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT
for i in $(seq 1 50); do grep -q "port" "$work/server.log" && break; sleep 0.1; done
port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$work/server.log" | head -1)
base="http://127.0.0.1:$port"

printf '# Web\n\n![web](%s/my%%20pic%%20\\(1\\).png)\n\n' "$base" > "$work/notes/web.md"
printf '<meta charset="utf-8"><p>The <a href="%s/q">quick</a> brown <em>fox</em> jumps</p><p><img src="%s/my%%20pic%%20(1).png" alt="second"></p>' \
  "$base" "$base" > "$work/clip.html"
printf 'The quick brown fox jumps\n' > "$work/clip.txt"

cat > "$work/inner.sh" <<INNER
start_app "$work/notes/web.md"
wait_for "$out/app.log" "SMOKE ready" 200
find_main
"$owner" "$work/clip.html" "$work/clip.txt" > "$work/owner.log" 2>&1 & owner_pid=\$!
wait_for "$work/owner.log" "owning" 50
xclip -o -selection clipboard -t TARGETS > "$out/targets.txt" 2>&1
find_main
xdotool key ctrl+End
xdotool key ctrl+v
wait_for "$out/app.log" "SMOKE paste-status" 100
xdotool key ctrl+s
wait_for "$out/app.log" "SMOKE saved" 50
sleep 0.5
shot pasted
cp "$work/notes/web.md" "$out/web.md"
ls "$work/notes/assets" > "$out/assets.txt" 2>/dev/null
kill \$owner_pid 2>/dev/null
stop_app
exit 0
INNER
window_run 180
cp "$work/server.log" "$out/server.log"

if grep -qx "text/html" "$out/targets.txt" && ! grep -q "image/" "$out/targets.txt"; then
  window_pass "the clipboard offers HTML and plain text only"
else
  window_fail "the clipboard offers HTML and plain text only" "$(tr '\n' ' ' < "$out/targets.txt")"
fi
window_check "the web picture written with escaped parentheses is drawn" "web-picture-drawn 48"
window_check "the paste saved its picture" "image(s) saved]"
if [ -s "$out/web.md" ] && ! grep -q $'\xc2\xa0' "$out/web.md" && grep -qF "brown _fox_ jumps" "$out/web.md"; then
  window_pass "the pasted text holds plain spaces"
else
  window_fail "the pasted text holds plain spaces" "$(od -c "$out/web.md" | head -20)"
fi
if grep -q '^png\|\.png$' "$out/assets.txt" 2>/dev/null && grep -qF '"GET /my%20pic%20(1).png HTTP/1.1" 200' "$out/server.log"; then
  window_pass "the picture with parentheses was fetched and saved into assets/"
else
  window_fail "the picture with parentheses was fetched and saved into assets/" "$(cat "$out/assets.txt" "$out/server.log" 2>/dev/null | tr '\n' ' ')"
fi
if grep -qE '!\[second\]\(assets/[^)]+\.png\)' "$out/web.md"; then
  window_pass "the note links the saved copy"
else
  window_fail "the note links the saved copy"
fi
window_result
