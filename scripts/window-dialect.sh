#!/usr/bin/env bash
# The notes' Markdown dialect in the real window under Xvfb: a line of dashes
# under text is a rule (not a heading), "==text==" is highlighted without its
# marks, "H~2~O" is a subscript and not struck through, and a table inside a
# quote is drawn with "\|" inside one cell. A real click and keys (xdotool)
# type into a cell of the quoted table, and the row is written back with its
# quote mark. The note's Word export is read back: the same text, no marks,
# no strike, the escaped bar in one cell.
# Screenshots are kept in build/window/dialect/.
# Last line: RESULT dialect: N passed, N failed.
set -uo pipefail
. "$(dirname "$0")/lib/window.sh"
window_setup dialect "$root/e2e/window/dialect.js"
cat > "$work/notes/dialect.md" <<'MD'
# Dialect

Paragraph
---

H~2~O and ==important== and ~~gone~~

> | a | b |
> | --- | --- |
> | c \| d | e |

End.
MD

cat > "$work/inner.sh" <<INNER
start_app "$work/notes/dialect.md"
wait_for "$out/app.log" "SMOKE at cell-e" 200
find_main
sleep 0.5
shot live
click cell-e
xdotool key End
xdotool type --delay 80 "X"
wait_for "$out/app.log" "SMOKE source row" 150
# The Word export asks for a file name; the suggested one beside the note is kept.
wid=\$(timeout 40 xdotool search --sync --name "^Save\$" | head -1)
if [ -n "\$wid" ]; then
  xdotool windowfocus --sync "\$wid" 2>/dev/null; sleep 0.8
  xdotool key Return
fi
wait_for "$out/app.log" "SMOKE done" 300
shot after
stop_app
exit 0
INNER
window_run 300

window_check "a line of dashes under text is a rule, not a heading" "SMOKE rule hr true headings2 0"
window_check "a highlight shows without its marks, a subscript with its tildes" 'SMOKE spans text "H~2~O and important and gone"'
window_check "only the highlight is highlighted" 'SMOKE spans highlight "important"'
window_check "only the double tildes strike through" 'SMOKE spans strike "gone"'
window_check "the table inside the quote is drawn" "SMOKE quoted tables 1"
window_check "an escaped bar is one cell of the drawn table" 'SMOKE quoted rows [["a","b"],["c | d","e"]]'
window_check "keys typed into a cell of the quoted table land in it" "SMOKE typed seen"
window_check "the row is written back inside the quote" 'SMOKE source row "> | c \\| d | eX |"'
window_check "the Word export reports its file" "SMOKE export status [Exported dialect.docx]"

docx="$work/notes/dialect.docx"
if [ -s "$docx" ]; then
  cp "$docx" "$out/"
  xml=$(unzip -p "$docx" word/document.xml)
  text=$(printf '%s' "$xml" | grep -oE '<w:t( [^>]*)?>[^<]*</w:t>' | sed -E 's/<[^>]+>//g' | tr -d '\n')
  printf '%s\n' "$text" > "$out/docx-text.txt"
  case "$text" in
    *"ParagraphH2O and important and gone"*) window_pass "Word prints the paragraph, then the spans without their marks" ;;
    *) window_fail "Word prints the paragraph, then the spans without their marks" "got $text" ;;
  esac
  if printf '%s' "$xml" | grep -q 'w:val="Heading2"'; then window_fail "Word has no heading made of the paragraph"; else window_pass "Word has no heading made of the paragraph"; fi
  strikes=$(printf '%s' "$xml" | grep -o '<w:strike/>' | wc -l)
  if [ "$strikes" -eq 1 ]; then window_pass "Word strikes through only the double tildes"; else window_fail "Word strikes through only the double tildes" "$strikes struck runs"; fi
  # One cell a line: the cell holding the bar holds all of "c | d".
  if printf '%s' "$xml" | sed 's#</w:tc>#</w:tc>\n#g' | grep -q '<w:tc>.*>c | d</w:t>'; then window_pass "Word keeps the escaped bar in one cell"; else window_fail "Word keeps the escaped bar in one cell"; fi
else
  window_fail "the Word file is on disk"
fi
window_result
