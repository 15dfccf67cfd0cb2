#!/usr/bin/env bash
# A save that fails keeps the text, in the real window under Xvfb with keys
# pressed by xdotool: the Knowledge Base lives on a small tmpfs filled to the
# last byte, so typing in an entry cannot be written. The error stays in
# sight, switching to another entry asks and keeps the words, closing the
# window asks and the window stays; once there is room, Ctrl+S writes the text
# to the file and the error goes. Needs root for the mount (else skipped with
# a read-only folder as the full disk). Screenshots in build/window/savefail/.
# Last line: RESULT savefail: N passed, N failed.
set -uo pipefail
. "$(dirname "$0")/lib/window.sh"
window_setup savefail "$root/e2e/window/savefail.js"
kb="$work/kb"
mkdir -p "$kb"
mounted=0
if mount -t tmpfs -o size=1m tmpfs "$kb" 2>/dev/null; then
  mounted=1
  trap 'umount "$kb" 2>/dev/null; rm -rf "$work"' EXIT
fi
printf -- '---\ntitle: Alpha\ntype: personal\n---\nfirst words\n' > "$kb/alpha.md"
printf -- '---\ntitle: Beta\ntype: personal\n---\nother entry\n' > "$kb/beta.md"
export ZUDOZE_SMOKE_PRELOAD="${ZUDOZE_SMOKE_PRELOAD:-};try{localStorage.setItem(\"zudoze.kb.root\",\"$kb\")}catch(e){}"
if [ $mounted = 1 ]; then fill="dd if=/dev/zero of=$kb/.filler bs=4k 2>/dev/null; sync"; free="rm -f $kb/.filler"
else fill="chmod 555 $kb; chmod 444 $kb/alpha.md"; free="chmod 755 $kb; chmod 644 $kb/alpha.md"; fi

cat > "$work/inner.sh" <<INNER
start_app
wait_for "$out/app.log" "SMOKE kb-ready" 200
find_main
sleep 0.5
$fill
click body
xdotool key ctrl+End
xdotool type --delay 60 " and new words"
wait_for "$out/app.log" "SMOKE error-still" 150
shot error
click beta
wait_for "$out/app.log" "SMOKE close-asked" 150
wait_for "$out/app.log" "SMOKE still-open" 100
kill -0 \$pid 2>/dev/null && echo alive > "$out/alive"
wait_for "$out/app.log" "SMOKE waiting-for-room" 60
$free
sleep 0.5
click body
xdotool key ctrl+s
wait_for "$out/app.log" "SMOKE error-cleared" 150
cp "$kb/alpha.md" "$out/alpha.md"
shot saved
stop_app
exit 0
INNER
window_run

[ $mounted = 1 ] && echo "note: the Knowledge Base was on a full 1 MB tmpfs" || echo "note: no mount here; a read-only folder stood for the full disk"
window_check "a failed save shows its error" "SMOKE error-shown Not saved:"
window_check "the error is still shown seconds later" "SMOKE error-still true"
window_check "switching to another entry asks first" "SMOKE switch-asked true"
window_check "keeping the entry keeps its typed words and its error" "and new words] banner=true"
window_check "closing the window asks when the entry's text is written nowhere" "SMOKE close-asked true"
if [ -f "$out/alive" ]; then window_pass "the window stays open while the question waits, past the host's grace period"
else window_fail "the window stays open while the question waits, past the host's grace period"; fi
window_check "Ctrl+S once there is room clears the error" "SMOKE error-cleared yes"
if grep -qF "and new words" "$out/alpha.md" 2>/dev/null; then window_pass "the typed words reach the file"
else window_fail "the typed words reach the file" "$(tr '\n' '/' < "$out/alpha.md" 2>/dev/null)"; fi
window_result
