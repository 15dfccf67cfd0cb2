#!/usr/bin/env bash
# A note with one mermaid diagram in the real window under Xvfb: WebKitGTK
# draws the diagram's SVG in the note and the viewer opens it.
# Screenshots in build/window/diagrams. Last line: RESULT diagrams: N passed, N failed.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup diagrams "$root/e2e/smoke/diagrams.js"
printf '# Order flow\n\nText above.\n\n```mermaid\nflowchart LR\n  Cart --> Checkout\n```\n\nText below.\n' > "$work/notes/diagram.md"

cat > "$work/inner.sh" <<INNER
start_app "$work/notes/diagram.md"
wait_for "$out/app.log" "SMOKE diagram size" 300
sleep 2
shot note
wait_for "$out/app.log" "SMOKE viewer" 100
sleep 1.5
shot viewer
wait_for "$out/app.log" "SMOKE settled" 100
stop_app
INNER

window_run
window_check "the diagram is drawn as SVG in the note" "SMOKE diagram svg nodes=2 text=Cart,Checkout"
window_check "the diagram has a visible size" "SMOKE diagram size visible"
window_check "the viewer opens on it, titled by the heading above" "SMOKE viewer Order flow svg=true"
window_result
