#!/usr/bin/env bash
# The real window: automatic backups protected with a password typed on the
# keyboard into the Backup & Restore section; "Back up now" makes an encrypted
# backup that the list shows with its tag; the password stays out of page
# storage.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup sync
mkdir -p "$work/backups"
sed "s|__BACKUP_DIR__|$work/backups|g" "$root/e2e/smoke/sync.js" > "$work/sync.js"
export ZUDOZE_SMOKE_SCRIPT="$work/sync.js"

cat > "$work/inner.sh" <<INNER
start_app
wait_for "$out/app.log" "SMOKE ready" 150
find_main
click settings
wait_for "$out/app.log" "dialog=true"
click backup
wait_for "$out/app.log" "heading=[Backup & Restore]"
click password
wait_for "$out/app.log" "focus=true"
xdotool type --delay 40 "window pass 1"
wait_for "$out/app.log" "pwlen=13"
click backupnow
wait_for "$out/app.log" "status=[Backed up]"
wait_for "$out/app.log" "password]" 50
sleep 0.8; shot window
stop_app
INNER

window_run
window_check "the settings dialog opens the Backup & Restore section" "heading=[Backup & Restore]"
window_check "every key typed into the password field is kept" "pwlen=13 "
window_check "Back up now reports it in the status bar" "status=[Backed up]"
if grep "SMOKE state" "$out/app.log" | grep -F "status=[Backed up]" | grep -qE 'tags=\[[^]]*password'; then
  window_pass "the list shows the new backup with its password tag"
else
  window_fail "the list shows the new backup with its password tag"
fi
if grep "SMOKE state" "$out/app.log" | grep -q "stored=[1-9]"; then
  window_fail "the password never enters page storage"
else
  window_pass "the password never enters page storage"
fi
enc=$(ls "$work/backups" | grep -c '\.zudoze$')
if [ "$enc" -ge 1 ] && [ "$(head -c 8 "$work/backups/$(ls "$work/backups" | grep '\.zudoze$' | head -1)")" = "ZUDOZEBK" ]; then
  window_pass "the backup file on disk is encrypted"
else
  window_fail "the backup file on disk is encrypted" "files: $(ls "$work/backups" | tr '\n' ' ')"
fi
window_result
