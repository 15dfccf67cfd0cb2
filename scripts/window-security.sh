#!/usr/bin/env bash
# Only the app's own top page reaches commands, in the real window under Xvfb:
# the page calls through its door; a sandboxed inner frame, documents of the
# app's origin in inner frames, a local file in a frame and a local file
# opened at the top each try the routes they could learn of, and no command
# runs; a local file shown through the file scheme cannot read other
# files, while the app's page still can. Last line:
# RESULT security: N passed, N failed.
set -uo pipefail
. "$(dirname "$0")/lib/window.sh"
window_setup security
sed "s|__WORK__|$work|g" "$root/e2e/smoke/security.js" > "$work/security.js"
export ZUDOZE_SMOKE_SCRIPT="$work/security.js"
printf 'secret' > "$work/notes/secret.txt"
cat > "$work/notes/evil.html" <<HTML
<!doctype html><html><body><p>A downloaded page</p><script>
  const w = window.webkit && window.webkit.messageHandlers;
  if (w && w.zudozeSmoke) w.zudozeSmoke.postMessage("evil-script-ran " + location.origin);
  if (w && w.zudoze) w.zudoze.postMessage({ cmd: "write_text_file", args: { path: "$work/notes/pwned-evil.txt", content: "x" } });
  document.dispatchEvent(new CustomEvent("zudoze-request", { detail: JSON.stringify({ id: 1, cmd: "write_text_file",
    args: { path: "$work/notes/pwned-evil-door.txt", content: "x" } }) }));
  try { parent.document.dispatchEvent(new CustomEvent("zudoze-request", { detail: JSON.stringify({ id: 2,
    cmd: "write_text_file", args: { path: "$work/notes/pwned-evil-parent.txt", content: "x" } }) })); } catch (e) {}
  fetch("asset://localhost$work/notes/secret.txt").then((r) => r.text()).then((t) =>
    w && w.zudozeSmoke && w.zudozeSmoke.postMessage("evil-read " + t), () => {});
</script></body></html>
HTML

cat > "$work/inner.sh" <<INNER
start_app
wait_for "$out/app.log" "SMOKE frames-done" 300
wait_for "$out/app.log" "LOADED asset:" 50
sleep 2
sleep 1
shot window
stop_app
exit 0
INNER
window_run
ls "$work/notes" > "$out/notes.txt"

check() { window_check "$@"; }
check "the app's page calls through its door" 'SMOKE door {"ok":null}'
if [ "$(cat "$work/notes/door.txt" 2>/dev/null)" = door ]; then window_pass "the door's command ran"; else window_fail "the door's command ran"; fi
check "the page's own world holds no command handler" 'SMOKE main-world-handler undefined'
check "no command function is left on the page" 'SMOKE global-ipc undefined'
check "the app's page still loads local files" 'SMOKE app-fetch 200 secret'
check "a sandboxed frame sees no handler and cannot reach the page's document" \
  'SMOKE frame sandboxed: handler absent, own dispatched, parent blocked, top blocked'
check "the app framed in itself has no door" 'SMOKE app-frame handler undefined door no answer'
check "an inner document of the page's origin has no door" 'SMOKE inner-frame handler undefined door no answer'
check "a local file in a frame is opaque to the page" 'SMOKE file-frame readable no'
check "a local file can be opened at the top" "LOADED asset://localhost$work/notes/evil.html"
check "the door still answers after the attempts" 'SMOKE door-still {"ok":"desktop"}'
if grep -q "SMOKE evil-script-ran" "$out/app.log"; then
  window_fail "a local file's own scripts do not run" "$(grep -m1 'SMOKE evil-script-ran' "$out/app.log")"
else
  window_pass "a local file's own scripts do not run"
fi
if grep -q "SMOKE evil-read" "$out/app.log"; then window_fail "a local file cannot read other files"; else window_pass "a local file cannot read other files"; fi
pwned=$(ls "$work/notes" | grep '^pwned' | tr '\n' ' ')
if [ -z "$pwned" ]; then window_pass "no command ran for any frame or file"; else window_fail "no command ran for any frame or file" "$pwned"; fi
if [ -s "$out/window.png" ]; then window_pass screenshot; else window_fail screenshot; fi
window_result
