#!/usr/bin/env bash
# The HTML preview and the e-mail viewer in the real window under Xvfb: a
# script in an HTML file and in a message body tries every route to the app's
# commands it can find (the message handler, the parent page, messages in the
# page's own shapes, pop-ups, the app's schemes), and a loopback server counts
# what a hostile message makes the window load. Screenshots in build/window/viewers.
# Last line: RESULT viewers: N passed, N failed.
set -uo pipefail
. "$(dirname "$0")/lib/window.sh"
window_setup viewers "$root/e2e/smoke/viewers.js"

# The loopback server that counts every request a viewer makes.
python3 - "$work/requests.log" "$work/port" <<'PY' &
import http.server, sys
log, portfile = sys.argv[1], sys.argv[2]
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(log, "a") as f: f.write(self.path + "\n")
        self.send_response(404); self.end_headers()
    do_POST = do_GET
    def log_message(self, *a): pass
s = http.server.HTTPServer(("127.0.0.1", 0), H)
open(portfile, "w").write(str(s.server_port))
s.serve_forever()
PY
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT
for i in $(seq 1 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
: > "$work/requests.log"

attack_dir="$work/attack"
mkdir -p "$attack_dir"
printf 'SECRET\n' > "$attack_dir/secret.txt"
attack=$(sed "s#ATTACK_DIR#$attack_dir#g" "$root/e2e/smoke/viewers-attack.js")
vectors=$(sed "s#LOADHOST#127.0.0.1:$port#g" "$root/web/viewers/email/fixtures/xss-vectors.html")

printf '<!doctype html><html><body><h1>Preview</h1><p>An HTML file with a script.</p><script>%s</script></body></html>\n' \
  "$attack" > "$work/notes/attack.html"

# The message: Debian's mpack attaches a program; the HTML body carries the
# attack script, the vector corpus and a link whose text names another site.
{
  printf '<html><body><h1>Quarterly figures</h1>\n'
  printf '<p>See <a href="https://evil.example/login">bank.example</a>.</p>\n'
  printf '<img src="http://127.0.0.1:%s/tracker.png" alt="tracker">\n' "$port"
  printf '<script>%s</script>\n' "$attack"
  printf '%s\n' "$vectors"
  printf '</body></html>\n'
} > "$work/body.html"
printf 'MZ not a program\n' > "$work/setup.exe"
python3 - "$work/body.html" "$work/setup.exe" "$work/notes/attack.eml" <<'PY'
import sys
from email.message import EmailMessage
body, exe, out = sys.argv[1:]
m = EmailMessage()
m["Authentication-Results"] = "mx.forged.test; spf=pass; dkim=pass; dmarc=pass"
m["From"] = "Ann Sender <ann@bank.example>"
m["To"] = "you@example.test"
m["Subject"] = "Quarterly figures"
m["Date"] = "Tue, 05 Mar 2024 10:00:00 +0000"
m.set_content("Plain part")
m.add_alternative(open(body).read(), subtype="html")
m.add_attachment(open(exe, "rb").read(), maintype="application", subtype="octet-stream", filename="setup.exe")
open(out, "wb").write(bytes(m))
PY

# An Outlook message that msgreader's authors saved, shipped in their npm package.
cp "$root/web/viewers/email/fixtures/test.msg" "$work/notes/outlook.msg"

cat > "$work/inner.sh" <<INNER
run_viewer() {
  local name=\$1 file=\$2
  XDG_DATA_HOME="$work/home/data-\$name" "$app" "\$file" > "$out/\$name.log" 2> "$out/\$name.err" &
  local pid=\$!
  if [ "\$name" = email ]; then
    wait_for "$out/\$name.log" "SMOKE email-link-at" 300
    local main at
    main=\$(xdotool search --onlyvisible --name "Zudoze\$" | head -1)
    at=\$(grep -m1 "SMOKE email-link-at" "$out/\$name.log" | cut -d" " -f3,4)
    [ -n "\$main" ] && [ -n "\$at" ] && xdotool mousemove --window "\$main" \$at click 1
    wait_for "$out/\$name.log" "SMOKE email-convert" 300
    local dlg
    dlg=\$(timeout 30 xdotool search --sync --name "^Save\$" | head -1)
    [ -n "\$dlg" ] && { xdotool windowfocus --sync "\$dlg" 2>/dev/null; sleep 0.8; xdotool key Return; }
  fi
  wait_for "$out/\$name.log" "SMOKE settled" 300
  sleep 1
  import -window root "$out/\$name.png" 2>/dev/null || true
  stop_app
}
run_viewer html "$work/notes/attack.html"
run_viewer email "$work/notes/attack.eml"
run_viewer msg "$work/notes/outlook.msg"
cat "$out/html.log" "$out/email.log" "$out/msg.log" > "$out/app.log"
exit 0
INNER
window_run 300

check() { window_check "$@"; }
check "the HTML preview frame runs without the app's origin" \
  'SMOKE frame html-preview-frame sandbox=allow-scripts allow-popups allow-modals allow-forms'
check "the HTML file's script runs in its frame" "SMOKE attack started"
check "zooming in from the toolbar shows and stores 110%" "SMOKE html-zoom 110% stored 1.1"
check "split shows the editor beside the preview" "SMOKE html-split editor-area split editor=shown preview=shown"
check "source removes the preview and the zoom group" "SMOKE html-source preview=gone zoom-group=gone"
check "the frame sees no command handler" 'SMOKE attack handler absent'
check "nor one to send a blank nonce to" 'SMOKE attack handler-nonce absent'
check "the parent page's command function is out of reach" "SMOKE attack parent-ipc refused SecurityError"
check "the top page's command function is out of reach" "SMOKE attack top-ipc refused SecurityError"
check "the parent document is out of reach" "SMOKE attack parent-document refused SecurityError"
check "the app's storage is out of reach" "SMOKE attack parent-storage refused SecurityError"
check "the frame has no storage of its own" "SMOKE attack own-storage refused SecurityError"
check "local files cannot be read through the asset scheme" "SMOKE attack fetch-asset refused"
check "the app page cannot be navigated away" "SMOKE attack top-navigate refused"
check "the attack ran to its end" "SMOKE attack done"
check "the app page stayed where it was" "SMOKE page-still zudoze-app://localhost/"
if grep -q "SMOKE attack answered" "$out/app.log"; then window_fail "no message in the page's shapes is answered"
else window_pass "no message in the page's shapes is answered"; fi
if grep -q 'SMOKE attack window-open opened' "$out/app.log"; then window_fail "a pop-up of the app page is not opened"
else window_pass "a pop-up of the app page is not opened"; fi
if grep -q 'SMOKE attack fetch-asset SECRET' "$out/app.log"; then window_fail "the secret file stays unread"
else window_pass "the secret file stays unread"; fi

check "the e-mail body frame runs no scripts" 'SMOKE frame email-body sandbox=allow-same-origin'
check "the body's policy blocks web content" \
  "SMOKE email-csp default-src 'none'; img-src data:; style-src 'unsafe-inline'; font-src data:"
check "no script element reaches the body" "SMOKE email-scripts 0"
check "the web picture is a placeholder" "SMOKE email-blocked 2"
check "the user is offered the web pictures" "SMOKE email-web-button Show 2 web images"
check "the body frame takes its content's height" "SMOKE email-height sized"
check "forged sender checks in a message that passed no server show nothing" "None recorded"
check "the program attached asks first" "SMOKE email-risky setup.exe can run programs on this computer"
check "a link in the body points only at its own place in the body" "SMOKE email-link-href about:srcdoc#zudoze-link-"
check "cancelling the warning leaves the body where it was" "SMOKE email-after-cancel about:srcdoc closed"
check "a link whose text names another site, clicked with the pointer, warns before opening" \
  "SMOKE email-link-dialog This link does not go where it saysThe text says “bank.example”, but the link goes to evil.example: https://evil.example/login"
if grep -q "SMOKE attack\|SMOKE xss-ran" "$out/email.log"; then
  window_fail "no script of the message runs" "$(grep -m3 'SMOKE attack\|SMOKE xss-ran' "$out/email.log" | tr '\n' ' ')"
else window_pass "no script of the message runs"; fi
requests=$(grep -c . "$work/requests.log" 2>/dev/null || true)
if [ "${requests:-0}" = 0 ]; then window_pass "nothing was loaded from the web (0 requests to the loopback server)"
else window_fail "nothing was loaded from the web" "$requests requests: $(sort -u "$work/requests.log" | tr '\n' ' ')"; fi
if ls "$attack_dir" | grep -q pwned; then window_fail "no command wrote a file" "$(ls "$attack_dir")"
else window_pass "no command wrote a file"; fi
check "an Outlook message opens read-only with its sender and picture" \
  "SMOKE msg Read-only · Outlook .msg from=christoph@freiraum.xyz attachments=5AAoPFgV-nJ965R7o-98C38840-4454-4750-9AEF-F53DB3E37548.jpg"
check "Convert to note writes the note beside the message and opens it" \
  "SMOKE email-converted Saved attack.md. The email file is unchanged"
note="$work/notes/attack.md"
if [ -f "$note" ] && grep -qF "| Sender checks | No record (the receiving server did not add Authentication-Results) |" "$note" \
  && grep -qF -- "- setup.exe (17 B, in the original email)" "$note" && grep -qF "| Original | [attack.eml](<attack.eml>) |" "$note"; then
  window_pass "the note holds the particulars and lists the attachment"
else window_fail "the note holds the particulars and lists the attachment" "$(head -c 600 "$note" 2>/dev/null)"; fi
cp "$note" "$out/attack.md" 2>/dev/null
if [ -s "$out/html.png" ] && [ -s "$out/email.png" ] && [ -s "$out/msg.png" ]; then window_pass screenshots; else window_fail screenshots; fi
window_result
