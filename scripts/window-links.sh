#!/usr/bin/env bash
# Links in the real window under Xvfb. A stand-in browser (a desktop entry in
# the private home, the default for web and mail links) writes down every
# address the app hands to the system. Every form of link in a message body
# (a, an image map's area, SVG, MathML), clicked with the pointer, asks first
# and, cancelled, opens nothing; middle and right clicks open nothing; a link
# in an HTML file's preview asks first too. Last line: RESULT links: N passed, N failed.
set -uo pipefail
. "$(dirname "$0")/lib/window.sh"
window_setup links "$root/e2e/window/links.js"

launches="$work/launches.log"
: > "$launches"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' "$launches" > "$work/browser.sh"
chmod +x "$work/browser.sh"
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
cat > "$XDG_DATA_HOME/applications/stand-in-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Stand-in browser
Exec=$work/browser.sh %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;
NoDisplay=true
DESKTOP
cat > "$XDG_CONFIG_HOME/mimeapps.list" <<MIME
[Default Applications]
x-scheme-handler/http=stand-in-browser.desktop
x-scheme-handler/https=stand-in-browser.desktop
x-scheme-handler/mailto=stand-in-browser.desktop
MIME

# Every address is on a closed loopback port: nothing is ever fetched.
big='display:block;font-size:28px;line-height:60px;width:360px'
cat > "$work/body.html" <<HTML
<html><body style="margin:0;padding:0">
<p><a href="http://127.0.0.1:9/anchor" style="$big">an ordinary link</a></p>
<p><img src="data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==" width="360" height="60" usemap="#m" style="background:#ccc"><map name="m"><area shape="rect" coords="0,0,360,60" href="http://127.0.0.1:9/area"></map></p>
<p><svg width="360" height="60"><a xlink:href="http://127.0.0.1:9/svg"><rect width="360" height="60" fill="#9cf"/><text x="10" y="40" font-size="28">an SVG link</text></a></svg></p>
<p style="font-size:28px"><math><mtext href="http://127.0.0.1:9/mathml">a MathML link</mtext></math></p>
</body></html>
HTML
python3 - "$work/body.html" "$work/notes/links.eml" <<'PY'
import sys
from email.message import EmailMessage
body, out = sys.argv[1:]
m = EmailMessage()
m["From"] = "Ann Sender <ann@example.test>"
m["To"] = "you@example.test"
m["Subject"] = "Links"
m["Date"] = "Tue, 05 Mar 2024 10:00:00 +0000"
m.set_content("Plain part")
m.add_alternative(open(body).read(), subtype="html")
open(out, "wb").write(bytes(m))
PY
cat > "$work/notes/links.html" <<HTML
<!doctype html><html><body style="margin:0"><a href="http://127.0.0.1:9/preview" style="$big;height:80px">a link in a preview</a></body></html>
HTML

cat > "$work/inner.sh" <<INNER
# click_when NAME [BUTTON]: once the page reports where NAME is, click there.
click_when() {
  wait_for "$out/app.log" "SMOKE at \$1 " 300 || return
  find_main
  xdotool mousemove --window "\$main" \$(grep "SMOKE at \$1 " "$out/app.log" | tail -1 | awk '{print \$(NF-1), \$NF}') click \${2:-1}
}
run_file() {
  local file=\$1
  start_app "\$file"
  shift
  for step in "\$@"; do
    case \$step in
      middle) click_when middle 2 ;;
      right) click_when right 3; sleep 1; xdotool key Escape ;;
      *) click_when "\$step" ;;
    esac
    wait_for "$out/app.log" "SMOKE result \$step" 200
  done
  wait_for "$out/app.log" "SMOKE settled" 300
  sleep 1
  shot "\$(basename "\$file")"
  stop_app
  cat "$out/app.log" >> "$out/all.log"
}
run_file "$work/notes/links.eml" anchor area svg mathml middle right
run_file "$work/notes/links.html" preview
mv "$out/all.log" "$out/app.log"
exit 0
INNER
window_run 300

check() { window_check "$@"; }
check "no address is left live in the message body" "SMOKE email-live 0"
for name in anchor area svg mathml; do
  check "a $name link in a message asks first" "SMOKE result $name Open this link in your browser?http://127.0.0.1:9/$name"
done
check "a middle click on a link asks nothing" "SMOKE result middle none"
check "a right click on a link asks nothing" "SMOKE result right none"
check "the message body stays where it was" "SMOKE email-still about:srcdoc"
check "a link in an HTML preview asks first" "SMOKE result preview Open this link in your browser?http://127.0.0.1:9/preview"
check "the app page stayed where it was" "SMOKE page-still zudoze-app://localhost/"
framed=$(tr '\n' ' ' < "$launches")
if [ -z "$framed" ]; then window_pass "no link from a frame reached the browser"
else window_fail "no link from a frame reached the browser" "$framed"; fi
cp "$launches" "$out/launches.log"
if [ -s "$out/links.eml.png" ] && [ -s "$out/links.html.png" ]; then window_pass screenshots; else window_fail screenshots; fi
window_result
