#!/usr/bin/env bash
# The real window: line numbers stay beside their lines after pictures load
# and after Ctrl+= changes the text size.
# Last line: RESULT gutter: N passed, N failed.
set -uo pipefail
. "$(dirname "$0")/lib/window.sh"
window_setup gutter "$root/e2e/window/gutter.js"
mkdir -p "$work/notes/assets"
python3 - "$work/notes/assets" <<'PY'
import struct, sys, zlib
def png(path, w, h, rgb):
    raw = b"".join(b"\0" + bytes(rgb) * w for _ in range(h))
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
    open(path, "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                           + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
for i, c in enumerate([(200, 60, 60), (60, 160, 60), (60, 60, 200)]):
    png(f"{sys.argv[1]}/{'abc'[i]}.png", 240, 160, c)
PY
# The pictures come late, from a slow server on the loopback address, so they
# change their lines' heights after the editor has measured them.
cat > "$work/slow.py" <<'PY'
import http.server, sys, time
class Slow(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        time.sleep(1.5)
        super().do_GET()
http.server.ThreadingHTTPServer.allow_reuse_address = True
http.server.test(HandlerClass=lambda *a, **k: Slow(*a, directory=sys.argv[1], **k), ServerClass=http.server.ThreadingHTTPServer, port=0, bind="127.0.0.1")
PY
python3 -u "$work/slow.py" "$work/notes/assets" > "$work/server.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT
for i in $(seq 1 50); do grep -q "port" "$work/server.log" && break; sleep 0.1; done
port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$work/server.log" | head -1)
{
  printf '# Pictures\n\n'
  for n in a b c; do printf 'Text before %s.\n\n![%s](http://127.0.0.1:%s/%s.png)\n\n' "$n" "$n" "$port" "$n"; done
  for i in $(seq 1 10); do printf 'Line %d after the pictures.\n' "$i"; done
} > "$work/notes/pictures.md"

cat > "$work/inner.sh" <<INNER
start_app "$work/notes/pictures.md"
wait_for "$out/app.log" "SMOKE zoom-ready" 200
find_main
sleep 0.3
shot pictures
xdotool key ctrl+equal ctrl+equal ctrl+equal
wait_for "$out/app.log" "SMOKE drift-zoom" 50
shot zoomed
stop_app
exit 0
INNER
window_run 120
for step in drift-pictures drift-zoom; do
  d=$(grep "SMOKE $step " "$out/app.log" | tail -1 | awk '{print $3}')
  if [ -n "$d" ] && [ "$d" -le 2 ]; then window_pass "$step: numbers beside their lines"; else window_fail "$step: numbers beside their lines" "off by ${d:-?} px"; fi
done
window_result
