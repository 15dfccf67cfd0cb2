#!/usr/bin/env bash
# Export benchmark: a 1 MB note with 20 pictures exported to PDF and to Word in
# the real window under Xvfb, beside LibreOffice converting the same document
# (the exported .docx) to PDF with "soffice --headless --convert-to pdf", in
# this one run. Our figures count from the menu choice, so they include the
# save dialog the script answers (about a second).
# Needs a smoke-hook build in build/. Not part of the tests.
#   bench/export.sh
#   BENCH_APP=path/to/zudoze bench/export.sh   (another smoke-hook build, e.g.
#   the main branch's, measured beside soffice in the same way)
set -u
source "$(dirname "$0")/../scripts/lib/window.sh"
app="${BENCH_APP:-$app}"
window_setup export-bench "$root/e2e/smoke/export-bench.js"
notes="$work/notes"
for i in $(seq 1 20); do convert -size 400x300 plasma:fractal "$notes/pic$i.png" 2>/dev/null; done
python3 - "$notes/big.md" <<'PY'
import sys
out, n, size = [], 0, 0
while size < 1_000_000:
    n += 1
    block = (f"## Section {n}\n\nParagraph {n} with **bold**, *italics* and `code` in it, long enough to wrap "
             "across the page so the layout has real lines to set. " * 3 + "\n\n"
             f"1. first item {n}\n2. second item {n}\n   - nested bullet\n\n"
             f"| a{n} | b{n} |\n| --- | --- |\n| c | d |\n\n```\ncode line {n}\n```\n\n")
    if n % 40 == 0 and n // 40 <= 20:
        block += f"![picture](pic{n // 40}.png)\n\n"
    out.append(block); size += len(block.encode())
open(sys.argv[1], "w").write("".join(out))
PY
echo "note: $(du -k "$notes/big.md" | cut -f1) KiB, $(grep -c '^!\[picture\]' "$notes/big.md") pictures"

cat > "$work/inner.sh" <<INNER
"$app" "$notes/big.md" > "$out/app.log" 2> "$out/app.err" &
pid=\$!
wait_for "$out/app.log" "SMOKE ready" 300
for n in 1 2; do
  wid=\$(timeout 60 xdotool search --sync --name "^Save\$" | head -1)
  [ -z "\$wid" ] && break
  xdotool windowfocus --sync "\$wid" 2>/dev/null; sleep 0.5; xdotool key Return
  for i in \$(seq 1 1500); do [ "\$(grep -c 'SMOKE time' "$out/app.log")" -ge "\$n" ] && break; sleep 0.2; done
done
wait_for "$out/app.log" "SMOKE all-done" 100
kill \$pid 2>/dev/null; wait \$pid 2>/dev/null
INNER
window_run 600

pdf=$(grep -m1 "SMOKE time pdf" "$out/app.log" | awk '{print $4}')
docx=$(grep -m1 "SMOKE time docx" "$out/app.log" | awk '{print $4}')
start=$(date +%s.%N)
(cd "$out" && HOME="$work/home" soffice --headless --convert-to pdf "$notes/big.docx" >/dev/null 2>&1)
end=$(date +%s.%N)
peer=$(echo "$end - $start" | bc -l)
printf "%-44s %8s s\n" "Zudoze: note to PDF (native view)" "${pdf:-?}"
printf "%-44s %8s s\n" "Zudoze: note to Word" "${docx:-?}"
printf "%-44s %8.2f s\n" "soffice --headless --convert-to pdf (.docx)" "$peer"
[ -n "${pdf:-}" ] && printf "ratio PDF / soffice: %.2f\n" "$(echo "$pdf / $peer" | bc -l)"
[ -n "${docx:-}" ] && printf "ratio Word / soffice: %.2f\n" "$(echo "$docx / $peer" | bc -l)"
# Where the PDF export's time went: the page's stages from the dialog's answer,
# then the native side's from the moment it was given the document.
grep -E "^SMOKE stage pdf " "$out/app.log" | awk '{s=""; for (i = 5; i <= NF; i++) s = s " " $i; printf "  page   %7s s %s\n", $4, s}'
grep -E "^PDFSTAGE " "$out/app.log" | awk '{s=""; for (i = 4; i <= NF; i++) s = s " " $i; printf "  native %7s s %s\n", $3, s}'

