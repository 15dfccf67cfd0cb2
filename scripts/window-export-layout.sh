#!/usr/bin/env bash
# The real window: a note of several pages exported to PDF and to Word, read
# back as a reader would see it. The PDF keeps 18 mm margins on every page,
# never ends a page on a heading, and indents nested tasks like nested
# bullets (pdftotext -bbox). The Word file holds a web picture served without
# CORS headers and a local JPEG under its own type, and marks its text runs
# as complex script (its XML read back).
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup export-layout "$root/e2e/smoke/export.js"

notes="$work/notes"
# A web picture on loopback, from a server that sends no CORS headers.
convert -size 30x20 xc:'#c0392b' "$work/web.jpg" 2>/dev/null
python3 - "$work/web.jpg" "$work/port" <<'PY' &
import http.server, sys
pic, portfile = sys.argv[1], sys.argv[2]
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        data = open(pic, "rb").read() if self.path == "/pic" else b""
        self.send_response(200 if data else 404)
        self.send_header("Content-Type", "image/jpeg")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
    def log_message(self, *a): pass
s = http.server.HTTPServer(("127.0.0.1", 0), H)
open(portfile, "w").write(str(s.server_port))
s.serve_forever()
PY
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT
for i in $(seq 1 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")

convert -size 40x30 xc:'#2a7ae2' "$notes/photo.jpg" 2>/dev/null
python3 - "$notes/layout.md" "$port" <<'PY'
import sys
out, port = sys.argv[1], sys.argv[2]
digest = "".join("0123456789abcdef"[(i * 7) % 16] for i in range(128))
wide = [f"Col{c:02d}" for c in range(1, 13)]
cells = [digest, "https://example.test/" + "a-very-long-path-segment/" * 6 + "end"] + [f"v{c}" for c in range(3, 13)]
parts = ["---", "title: Frontkey", "tags: [frontmeta]", "---", "# Layout report", "", "สวัสดี Hello world", "",
         "Use the <title> element and <plaintext> in prose, Swallowtail words stay.", "",
         "| " + " | ".join(wide) + " |", "|" + " --- |" * 12, "| " + " | ".join(cells) + " |", "",
         "- [ ] Taskone top", "  - [ ] Tasktwo nested", "    - [ ] Taskthree deeper",
         "- Bulletone top", "  - Bullettwo nested", "    - Bulletthree deeper", "",
         f"![web](http://127.0.0.1:{port}/pic)", "", "![local](photo.jpg)", ""]
for n in range(1, 31):
    parts += [f"## Heading{n:02d}", "", "```", *[f"code line {k} of section {n}" for k in range(1, 9)], "```", ""]
    parts += [" ".join(["Words of the paragraph that follows the code."] * 4), ""]
open(out, "w").write("\n".join(parts))
PY

cat > "$work/inner.sh" <<INNER
start_app "$notes/layout.md"
wait_for "$out/app.log" "SMOKE ready" 200
for n in 1 2 3; do
  wid=\$(timeout 40 xdotool search --sync --name "^Save\$" | head -1)
  [ -z "\$wid" ] && break
  xdotool windowfocus --sync "\$wid" 2>/dev/null; sleep 0.8
  xdotool key Return
  for i in \$(seq 1 600); do [ "\$(grep -c 'SMOKE finished' "$out/app.log")" -ge "\$n" ] && break; sleep 0.2; done
done
wait_for "$out/app.log" "SMOKE all-done" 300
wid=\$(timeout 30 xdotool search --sync --name "^Print\$" | head -1)
if [ -n "\$wid" ]; then
  sleep 1; import -window root "$out/print-dialog.png" 2>/dev/null
  xdotool windowfocus --sync "\$wid" 2>/dev/null; xdotool key Escape
fi
wait_for "$out/app.log" "SMOKE settings-shown" 100
stop_app
INNER

window_run 300

window_check "the PDF export reports its file" "SMOKE status [Exported layout.pdf]"
pdf="$notes/layout.pdf"
if [ -s "$pdf" ] && pdftotext -bbox "$pdf" "$out/layout.html" 2>/dev/null; then
  cp "$pdf" "$out/"
  pdftoppm -r 40 -png "$pdf" "$out/page" 2>/dev/null
  # One line per word: page, xMin, yMin, yMax, text.
  python3 - "$out/layout.html" > "$out/words.txt" <<'PY'
import re, sys
page = 0
for line in open(sys.argv[1]):
    if "<page " in line: page += 1
    m = re.search(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*)</word>', line)
    if m: print(page, m.group(1), m.group(2), m.group(4), m.group(5), m.group(3))
PY
  # Front matter, tag names in prose and a table wider than the page, read back.
  text=$(pdftotext "$pdf" - 2>/dev/null)
  if ! grep -q "Frontkey\|frontmeta" <<<"$text" && grep -q "Layout report" <<<"$text"; then
    window_pass "the front matter is left out of the PDF"
  else window_fail "the front matter is left out of the PDF" "$(head -5 <<<"$text" | tr '\n' ' ')"; fi
  if grep -q "Use the <title> element and <plaintext> in prose, Swallowtail words stay." <<<"$(tr '\n' ' ' <<<"$text" | tr -s ' ')"; then
    window_pass "tag names in prose print as text"
  else window_fail "tag names in prose print as text" "$(grep -m1 "Use the" <<<"$text")"; fi
  digest=$(python3 -c 'print("".join("0123456789abcdef"[(i * 7) % 16] for i in range(128)))')
  # The digest's lines (and only they) are hex words; the table's words in their cells, read in order.
  joined=$(awk '$5 ~ /^[0-9a-f]+$/ && length($5) > 4 {printf "%s", $5} $5 ~ /^(Col|v)[0-9]+$/ {printf " %s ", $5}' "$out/words.txt")
  right=$(awk '$5 ~ /^(Col[0-9]+|v[0-9]+|[0-9a-f]{8,}|.*segment.*)$/ && $6 > 595.28 - 50.5 {print; exit}' "$out/words.txt")
  if [[ "$joined" == *"$digest"* ]] && [[ "$joined" == *" Col12 "* ]] && [[ "$joined" == *" v12 "* ]] && [ -z "$right" ]; then
    window_pass "a table wider than the page shows every column and all of a long digest"
  else window_fail "a table wider than the page shows every column and all of a long digest" "past the edge: $right"; fi
  pages=$(grep -c "<page " "$out/layout.html")
  # 18 mm is 51.02 points; A4 is 841.89 points tall.
  bad=$(awk -v m=50.5 -v h=841.89 '$2 < m || $3 < m || h - $4 < m {print; exit}' "$out/words.txt")
  if [ "$pages" -ge 3 ] && [ -z "$bad" ]; then window_pass "every page keeps 18 mm margins ($pages pages)"
  else window_fail "every page keeps 18 mm margins" "pages $pages, word outside: $bad"; fi
  # The last line of each page must not be a heading.
  alone=$(awk '{ last[$1] = $5 } END { for (p in last) if (last[p] ~ /^Heading[0-9]+$/) print "page " p ": " last[p] }' "$out/words.txt")
  if [ -z "$alone" ]; then window_pass "no page ends on a heading"; else window_fail "no page ends on a heading" "$alone"; fi
  x() { awk -v w="$1" '$5 == w {print $2; exit}' "$out/words.txt"; }
  t1=$(x Taskone); t2=$(x Tasktwo); t3=$(x Taskthree); b1=$(x Bulletone); b2=$(x Bullettwo); b3=$(x Bulletthree)
  indents=$(awk -v t1="$t1" -v t2="$t2" -v t3="$t3" -v b1="$b1" -v b2="$b2" -v b3="$b3" 'BEGIN {
    ok = t1 != "" && t2 - t1 > 8 && t3 - t2 > 8 && (t2 - t1) - (b2 - b1) < 3 && (b2 - b1) - (t2 - t1) < 3
    print ok ? "ok" : "tasks " t1 " " t2 " " t3 ", bullets " b1 " " b2 " " b3 }')
  if [ "$indents" = ok ]; then window_pass "nested tasks indent like nested bullets"; else window_fail "nested tasks indent like nested bullets" "$indents"; fi
else
  window_fail "the PDF is on disk"
fi

window_check "the Word export reports its file with every picture" "SMOKE status [Exported layout.docx]"
docx="$notes/layout.docx"
if [ -s "$docx" ] && python3 - "$docx" > "$out/docx.txt" <<'PY'
import re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
media = sorted(n.rsplit(".", 1)[1] for n in z.namelist() if n.startswith("word/media/"))
xml = z.read("word/document.xml").decode()
runs = [r for r in re.findall(r"<w:r>(.*?)</w:r>", xml, re.S) if "<w:t" in r and "☐" not in r]
print("media", " ".join(media))
print("runs", len(runs), "cs", sum("<w:cs/>" in r for r in runs))
PY
then
  cp "$docx" "$out/"
  if grep -qx "media jpg jpg" "$out/docx.txt"; then
    window_pass "the Word file holds the web picture and the local JPEG as JPEG"
  else window_fail "the Word file holds the web picture and the local JPEG as JPEG" "$(tr '\n' ' ' < "$out/docx.txt")"; fi
  read -r _ runs _ cs < <(grep '^runs' "$out/docx.txt")
  if [ "${runs:-0}" -gt 30 ] && [ "$runs" = "$cs" ]; then window_pass "every text run of the Word file is marked complex script"
  else window_fail "every text run of the Word file is marked complex script" "$(grep '^runs' "$out/docx.txt")"; fi
else
  window_fail "the Word file is on disk"
fi
window_result
