#!/usr/bin/env bash
# The real window with the phone layout forced: line numbers stay beside their
# lines after the text size changes, in the narrow layout (the note opened
# again) and in the wide one (the note open beside the settings).
# Last line: RESULT mobile-gutter: N passed, N failed.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup mobile-gutter "$root/e2e/window/mobile-gutter.js"
export ZUDOZE_SMOKE_PRELOAD="${ZUDOZE_SMOKE_PRELOAD:-};try{localStorage.setItem(\"zudoze.forceMobile\",\"true\")}catch(e){}"
# The workspace lies in the data folder, named with ".dev" in development builds.
for data in "$XDG_DATA_HOME/com.diridedovu.zudoze" "$XDG_DATA_HOME/com.diridedovu.zudoze.dev"; do
  mkdir -p "$data/mobile-workspace/notes"
  {
    printf '# Ideas\n\nSome idea text.\n\n'
    printf -- '- A list item\n- Another item, long enough to wrap at the width of a phone, and then some more words\n\n'
    for i in 1 2 3 4 5 6; do printf 'Some idea text, line %d.\n' "$i"; done
  } > "$data/mobile-workspace/notes/idea.md"
done

cat > "$work/inner.sh" <<INNER
start_app
wait_for "$out/app.log" "SMOKE ready" 150
main=\$(xdotool search --onlyvisible --name "Zudoze" | head -1)
[ -n "\$main" ] && xdotool windowactivate --sync "\$main" 2>/dev/null
xdotool windowsize "\$main" 390 800
# click NAME [COUNT]: the COUNT-th report of NAME's place (each new place is a new report).
clickn() { wait_for "$out/app.log" "SMOKE at \$1 " 100; local n; for n in \$(seq 1 100); do [ \$(grep -c "SMOKE at \$1 " "$out/app.log") -ge \$2 ] && break; sleep 0.1; done
  xdotool mousemove --window "\$main" \$(grep "SMOKE at \$1 " "$out/app.log" | sed -n "\$2p" | awk '{print \$(NF-1), \$NF}') click 1; sleep 0.6; }
clickn note 1
wait_for "$out/app.log" "SMOKE drift-open" 100
shot open
clickn back 1
clickn settings-tab 1
for k in 1 2 3; do clickn larger \$k; done
clickn files-tab 1
clickn note 2
wait_for "$out/app.log" "SMOKE narrow-done" 100
shot narrow
xdotool windowsize "\$main" 1000 700
clickn settings-tab-wide 1
for k in 4 5 6; do clickn larger \$k; done
wait_for "$out/app.log" "SMOKE done" 100
shot wide
stop_app
INNER

window_run 150
for step in drift-open drift-narrow drift-wide; do
  d=$(grep "SMOKE $step " "$out/app.log" | tail -1 | awk '{print $3}')
  if [ -n "$d" ] && [ "$d" -le 2 ] 2>/dev/null; then window_pass "$step: numbers beside their lines"; else window_fail "$step: numbers beside their lines" "off by ${d:-?} px"; fi
done
window_check "the text size grew in the narrow layout" "SMOKE size 120%"
window_check "and beside the open note" "SMOKE size 140%"
window_result
