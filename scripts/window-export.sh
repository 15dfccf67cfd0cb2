#!/usr/bin/env bash
# The real window: a note with headings, lists, a table, code and a picture
# exported from the Export menu to PDF (through the hidden native view), to
# Markdown with its picture embedded, and to Word. The PDF is read back with
# pdftotext, the Word file is converted by LibreOffice, and the Markdown must
# show its picture with nothing beside it.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup export "$root/e2e/smoke/export.js"

notes="$work/notes"
convert -size 40x30 xc:'#2a7ae2' "$notes/pic.png" 2>/dev/null || printf '' > "$notes/pic.png"
# Word takes neither of these as they are: they go in as PNG at their own size.
printf '<svg xmlns="http://www.w3.org/2000/svg" width="240" height="120"><rect width="240" height="120" fill="#e22"/></svg>' > "$notes/chart.svg"
convert -size 50x40 xc:'#22aa44' "$notes/photo.webp" 2>/dev/null
cat > "$notes/report.md" <<'MD'
# Alpha heading

First paragraph of the note.

See [the guide](https://example.com/guide), [the closing](#juliet-closing) and a note[^1].

![A chart](chart.svg)

![A photo](photo.webp)

1. Bravo one
2. Bravo two
   1. Charlie nested

- Delta bullet

| Echo head | Foxtrot head |
| --- | --- |
| golf cell | hotel cell |

```js
const india = 42;
```

```mermaid
graph TD
  Kilo --> Lima
```

![A picture](pic.png)

<details>
<summary>Mike summary</summary>

November folded text.

</details>

## Juliet closing

[^1]: Oscar footnote text.
MD

cat > "$work/inner.sh" <<INNER
start_app "$notes/report.md"
wait_for "$out/app.log" "SMOKE ready" 200
# Each export asks for a file name; the suggested one beside the note is kept.
for n in 1 2 3; do
  wid=\$(timeout 40 xdotool search --sync --name "^Save\$" | head -1)
  [ -z "\$wid" ] && break
  xdotool windowfocus --sync "\$wid" 2>/dev/null; sleep 0.8
  [ "\$n" = 1 ] && import -window root "$out/save-dialog.png" 2>/dev/null
  xdotool key Return
  for i in \$(seq 1 600); do [ "\$(grep -c 'SMOKE finished' "$out/app.log")" -ge "\$n" ] && break; sleep 0.2; done
done
wait_for "$out/app.log" "SMOKE all-done" 300
wid=\$(timeout 30 xdotool search --sync --name "^Print\$" | head -1)
if [ -n "\$wid" ]; then
  echo "SMOKE print-dialog-shown" >> "$out/print.log"
  sleep 1; import -window root "$out/print-dialog.png" 2>/dev/null
  xdotool windowfocus --sync "\$wid" 2>/dev/null; xdotool key Escape
fi
wait_for "$out/app.log" "SMOKE settings-shown" 100
sleep 0.5
shot window
stop_app
INNER

window_run 300

window_check "the Export button is enabled for a note" "SMOKE export-button enabled"
window_check "the menu offers the formats of a note" "SMOKE menu Print|PDF|Word (.docx)|Markdown (images embedded)"
window_check "the PDF export reports its file" "SMOKE status [Exported report.pdf]"

want="Alpha heading,First paragraph,Bravo one,Bravo two,Charlie nested,Delta bullet,Echo head,golf cell,india,Juliet closing,"
pdf="$notes/report.pdf"
if [ -s "$pdf" ] && pdftotext -layout "$pdf" "$out/report.txt" 2>/dev/null; then
  window_pass "the PDF is on disk"
  order=$(grep -oE "Alpha heading|First paragraph|Bravo one|Bravo two|Charlie nested|Delta bullet|Echo head|golf cell|india|Juliet closing" "$out/report.txt" | tr '\n' ',')
  if [ "$order" = "$want" ]; then window_pass "the PDF holds the note's text in order"; else window_fail "the PDF holds the note's text in order" "got $order"; fi
  if grep -qE "2\.1 +Charlie nested" "$out/report.txt"; then window_pass "a nested numbered item reads 2.1"; else window_fail "a nested numbered item reads 2.1"; fi
  if [ "$(pdfimages -list "$pdf" 2>/dev/null | tail -n +3 | wc -l)" -ge 1 ]; then window_pass "the picture is in the PDF"; else window_fail "the picture is in the PDF"; fi
  if grep -q "Kilo" "$out/report.txt" && grep -q "Lima" "$out/report.txt" && ! grep -q "graph TD" "$out/report.txt"; then
    window_pass "the diagram is drawn in the PDF with its labels as text"
  else
    window_fail "the diagram is drawn in the PDF with its labels as text"
  fi
  if grep -q "Mike summary" "$out/report.txt" && grep -q "November folded text" "$out/report.txt"; then
    window_pass "a folded block prints its summary and its content"
  else
    window_fail "a folded block prints its summary and its content"
  fi
  # The engine writes no links; each must still lead where it points.
  links=$(qpdf --json "$pdf" 2>/dev/null | python3 -c '
import json, sys
objects = json.load(sys.stdin)["qpdf"][1]
pages = {k.split(":")[1] for k, v in objects.items() if isinstance(v.get("value"), dict) and v["value"].get("/Type") == "/Page"}
def value(x):
    if isinstance(x, str) and x.endswith(" R"):
        return objects.get("obj:" + x, {}).get("value")
    return x
found = []
for v in objects.values():
    o = v.get("value")
    if not isinstance(o, dict) or o.get("/Subtype") != "/Link":
        continue
    action = value(o.get("/A")) or {}
    dest = value(o.get("/Dest"))
    if action.get("/S") == "/URI":
        found.append(action["/URI"][2:])
    elif isinstance(dest, list) and dest and dest[0] in pages:
        found.append("page")
print(" ".join(sorted(found)))
')
  if [ "$links" = "https://example.com/guide page page page" ]; then
    window_pass "the PDF's web, heading and footnote links lead where they point"
  else
    window_fail "the PDF's web, heading and footnote links lead where they point" "got [$links]"
  fi
  pdftoppm -r 50 -png -f 1 -l 1 "$pdf" "$out/page" 2>/dev/null
else
  window_fail "the PDF is on disk"
fi

window_check "the Markdown export counts its pictures" "SMOKE status [Exported with 3 image(s) embedded"
md="$notes/report (images embedded).md"
if [ -s "$md" ] && grep -q '!\[A picture\](data:image/png;base64,' "$md" && ! grep -q 'pic.png' "$md"; then
  window_pass "the Markdown holds its picture as a data URI and names no outside file"
else
  window_fail "the Markdown holds its picture as a data URI and names no outside file"
fi

window_check "the Word export reports its file" "SMOKE status [Exported report.docx]"
docx="$notes/report.docx"
cp "$docx" "$out/" 2>/dev/null
# Every picture part holds what its name says, and the drawing keeps its size
# (240 by 120 pixels, 9525 EMU each).
parts=$(python3 - "$docx" <<'PY' 2>&1
import re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
sig = {"png": b"\x89PNG\r\n\x1a\n", "jpeg": b"\xff\xd8\xff", "jpg": b"\xff\xd8\xff", "gif": b"GIF8", "bmp": b"BM"}
bad = [n for n in z.namelist() if n.startswith("word/media/") and not z.read(n).startswith(sig.get(n.rsplit(".", 1)[-1], b"?"))]
types = z.read("[Content_Types].xml").decode()
exts = {n.rsplit(".", 1)[-1] for n in z.namelist() if n.startswith("word/media/")}
defaults = dict((m.group("e") or m.group("f"), m.group("t") or m.group("u")) for m in re.finditer(r'<Default (?:Extension="(?P<e>[^"]*)" ContentType="(?P<t>[^"]*)"|ContentType="(?P<u>[^"]*)" Extension="(?P<f>[^"]*)")', types))
untyped = [e for e in exts if defaults.get(e) != {"jpg": "image/jpeg"}.get(e, "image/" + e)]
doc = z.read("word/document.xml").decode()
media = len([n for n in z.namelist() if n.startswith("word/media/")])
print("bad=%s untyped=%s media=%d svg-size=%s webp-size=%s" % (bad, untyped, media, 'cx="2286000" cy="1143000"' in doc, 'cx="476250" cy="381000"' in doc))
PY
)
if [ "$parts" = "bad=[] untyped=[] media=4 svg-size=True webp-size=True" ]; then
  window_pass "the Word file's pictures hold what their parts say, at their own size"
else
  window_fail "the Word file's pictures hold what their parts say, at their own size" "$parts"
fi
if [ -s "$docx" ] && command -v soffice >/dev/null; then
  (cd "$out" && HOME="$work/home" timeout 120 soffice --headless --convert-to pdf "$docx" >/dev/null 2>&1)
  if pdftotext -layout "$out/report.pdf" "$out/report-docx.txt" 2>/dev/null; then
    order=$(grep -oE "Alpha heading|First paragraph|Bravo one|Bravo two|Charlie nested|Delta bullet|Echo head|golf cell|india|Juliet closing" "$out/report-docx.txt" | tr '\n' ',')
    if [ "$order" = "$want" ]; then window_pass "LibreOffice reads the Word file with the same text in order"; else window_fail "LibreOffice reads the Word file with the same text in order" "got $order"; fi
    if [ "$(pdfimages -list "$out/report.pdf" 2>/dev/null | tail -n +3 | wc -l)" -ge 2 ] && ! grep -q "graph TD" "$out/report-docx.txt"; then
      window_pass "the Word file holds the picture and the diagram as images"
    else
      window_fail "the Word file holds the picture and the diagram as images"
    fi
  else
    window_fail "LibreOffice converts the Word file"
  fi
elif [ -s "$docx" ]; then
  window_fail "LibreOffice converts the Word file" "soffice is not installed"
else
  window_fail "the Word file is on disk"
fi
if grep -q "print-dialog-shown" "$out/print.log" 2>/dev/null; then window_pass "Print opens the system print dialog"; else window_fail "Print opens the system print dialog"; fi
window_check "the print frame is sandboxed" "SMOKE frames 1"
window_check "the settings show the Export section with its two tabs and a preview" "SMOKE settings-export tabs=PDF|Word (.docx) preview=true"
window_check "the font picker lists the installed fonts" "SMOKE font-list open has-fonts"
window_result
