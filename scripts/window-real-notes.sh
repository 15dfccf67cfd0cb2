#!/usr/bin/env bash
# Notes as people write them, in the real window under Xvfb. A picture whose
# alt text is wrapped over two lines opens in live mode without breaking the
# window; End on a changelog line that ends with a link, then typing, writes
# after the link (read back from the saved file); a link whose text is an
# address shows that address; and a start after one that stopped while opening
# its tabs shows the note as plain text, says so, and opens the editor on request.
# Last line: RESULT real-notes: N passed, N failed.
set -uo pipefail
. "$(dirname "$0")/lib/window.sh"
window_setup real-notes "$root/e2e/window/realNotes.js"

printf 'Intro.\n\n![Build\nStatus](badge.svg)\n\nAfter.\n' > "$work/notes/badge.md"
printf '# Changes\n\n* add a feature (Someone) [#10308](https://github.com/nodejs/node/pull/10308)\n\nSee [https://example.com](https://example.com) and [me@example.com](mailto:me@example.com).\n' > "$work/notes/changelog.md"
cp "$work/notes/changelog.md" "$work/changelog.before"

cat > "$work/inner.sh" <<INNER
start_wm
# 1. The wrapped picture.
start_app "$work/notes/badge.md"
wait_for "$out/app.log" "SMOKE opened" 300
sleep 0.5; shot badge
stop_app
mv "$out/app.log" "$out/badge.log"

# 2. End and typing after a link, then Ctrl+S.
start_app "$work/notes/changelog.md"
wait_for "$out/app.log" "SMOKE at feature" 300
find_main
click feature
sleep 0.4
xdotool key End
xdotool type --delay 60 " X"
sleep 0.6
xdotool key ctrl+s
for i in \$(seq 1 50); do grep -q "pull/10308) X" "$work/notes/changelog.md" && break; sleep 0.2; done
sleep 0.5; shot changelog
stop_app
mv "$out/app.log" "$out/changelog.log"

# 3. A start after one that stopped while opening its tabs (its mark left in page storage).
export ZUDOZE_SMOKE_PRELOAD="\${ZUDOZE_SMOKE_PRELOAD:-};try{localStorage.setItem('zudoze.tabsOpening','1')}catch(e){}"
start_app "$work/notes/badge.md"
wait_for "$out/app.log" "SMOKE after open" 300
sleep 0.5; shot plain-start
stop_app
mv "$out/app.log" "$out/plain.log"
INNER

window_run 300

check_in() { # LOG DESCRIPTION TEXT
  if grep -qF -- "$3" "$out/$1" 2>/dev/null; then window_pass "$2"; else window_fail "$2" "wanted: $3"; fi
}
check_in badge.log "a picture with wrapped alt text opens in live mode without an error" "SMOKE opened crash=false"
check_in badge.log "the text around the picture is shown" "|After.|"

check_in changelog.log "a link whose text is an address shows the address" "See https://example.com and me@example.com."
saved=$(sed -n 3p "$work/notes/changelog.md")
if [ "$saved" = "* add a feature (Someone) [#10308](https://github.com/nodejs/node/pull/10308) X" ]; then
  window_pass "End then typing on a line ending with a link writes after the link"
else
  window_fail "End then typing on a line ending with a link writes after the link" "saved: $saved"
fi
if [ "$(sed 3d "$work/notes/changelog.md")" = "$(sed 3d "$work/changelog.before")" ]; then
  window_pass "the other lines are saved unchanged"
else
  window_fail "the other lines are saved unchanged"
fi

check_in plain.log "after a failed start the note's text is shown as plain text" 'SMOKE plain text=[Intro.\n\n![Build\nStatus](badge.svg)\n\nAfter.\n]'
check_in plain.log "the tab says why it is plain" "stopped while opening notes the last time"
check_in plain.log "the status bar says the last start did not finish" "The last start did not finish: notes are shown as plain text"
check_in plain.log "the editor opens on request" "SMOKE after open editor=true crash=false"
for f in badge.log changelog.log plain.log; do cat "$out/$f" >> "$out/app.log" 2>/dev/null; done
window_result
