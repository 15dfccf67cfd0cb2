#!/usr/bin/env bash
# Menus and toasts at the edges of the real window: the tree's menu on a
# picture offers no Knowledge Base entry; the Knowledge Base's sort menu is
# at least 160 px wide and stays inside the sidebar; the phone layout's undo
# toast keeps "Undo" on one line in a 320 px pane. Screenshots in
# build/window/menus/.
# Last line: RESULT menus: N passed, N failed.
set -uo pipefail
. "$(dirname "$0")/lib/window.sh"
window_setup menus "$root/e2e/window/menus.js"
mkdir -p "$work/notes" "$work/kb"
base_preload="${ZUDOZE_SMOKE_PRELOAD:-}"
export ZUDOZE_SMOKE_PRELOAD="${ZUDOZE_SMOKE_PRELOAD:-};window.SMOKE_FOLDER=\"$work/notes\";try{localStorage.setItem(\"zudoze.kb.root\",\"$work/kb\")}catch(e){}"
python3 - "$work/notes/a.png" <<'PY'
import struct, sys, zlib
raw = b"".join(b"\0" + bytes((90, 90, 200)) * 8 for _ in range(8))
chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 8, 8, 2, 0, 0, 0))
                              + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
PY
printf '# Note\n\nText.\n' > "$work/notes/n.md"

cat > "$work/inner.sh" <<INNER
start_app "$work/notes/n.md"
wait_for "$out/app.log" "SMOKE png-ready" 200
find_main
xdotool mousemove --window "\$main" \$(grep "SMOKE at png " "$out/app.log" | tail -1 | awk '{print \$(NF-1), \$NF}') click 3
wait_for "$out/app.log" "SMOKE png-menu" 50
sleep 1
shot png-menu
xdotool key Escape
wait_for "$out/app.log" "SMOKE sort-ready" 50
click sort
wait_for "$out/app.log" "SMOKE sort-menu" 50
sleep 0.3
shot sort-menu
stop_app
exit 0
INNER
window_run 120
cp "$out/app.log" "$out/desktop.log"
# The phone layout, for its toast.
export ZUDOZE_SMOKE_PRELOAD="$ZUDOZE_SMOKE_PRELOAD;try{localStorage.setItem(\"zudoze.forceMobile\",\"true\")}catch(e){}"
cat > "$work/inner.sh" <<INNER
start_app
wait_for "$out/app.log" "SMOKE toast-ready" 200
sleep 0.3
shot phone-toast
stop_app
exit 0
INNER
window_run 120
cat "$out/app.log" >> "$out/desktop.log"
# No Knowledge Base folder chosen yet.
export ZUDOZE_SMOKE_PRELOAD="$base_preload;window.SMOKE_NO_KB=true;try{localStorage.removeItem(\"zudoze.forceMobile\");localStorage.removeItem(\"zudoze.kb.root\")}catch(e){}"
cat > "$work/inner.sh" <<INNER
start_app
wait_for "$out/app.log" "SMOKE kb-empty" 200
sleep 0.5
shot kb-no-folder
stop_app
exit 0
INNER
window_run 120
cat "$out/desktop.log" >> "$out/app.log"

if grep -q "SMOKE png-menu \[Open|" "$out/app.log" && ! grep -q "SMOKE png-menu.*New KB entry" "$out/app.log"; then
  window_pass "the menu on a picture offers no Knowledge Base entry"
else
  window_fail "the menu on a picture offers no Knowledge Base entry"
fi
w=$(sed -n 's/.*SMOKE sort-menu width=\([0-9]*\).*/\1/p' "$out/app.log" | tail -1)
if [ -n "$w" ] && [ "$w" -ge 160 ]; then window_pass "the sort menu is at least 160 px wide"; else window_fail "the sort menu is at least 160 px wide" "width ${w:-?}"; fi
window_check "the sort menu stays inside the sidebar" "inside=yes items=[Created date|Updated date]"
window_check "the undo toast keeps Undo on one line" "toast undo-lines=1 "
window_check "the toast is drawn with the phone layout's styles" "dark=true"
window_check "with no Knowledge Base folder the hint names no New button" "kb-empty [Choose a folder to store your Knowledge Base.] new-button=false"
window_result
