#!/usr/bin/env bash
# The real window: a wrong backup password, a cancelled one, and one the locked
# keyring could not keep, each met with the settings dialog open, are said in
# the dialog, on top of it, and stay until the user acts.
# Last line: RESULT backup-password: N passed, N failed.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup backup-password "$root/e2e/window/backup-password.js"
backups="$work/backups"
mkdir -p "$backups"
export ZUDOZE_SMOKE_PRELOAD="$ZUDOZE_SMOKE_PRELOAD;localStorage.setItem('zudoze.autobackup.enabled','true');localStorage.setItem('zudoze.autobackup.folder','$backups');localStorage.setItem('zudoze.autobackup.encrypt','true')"

cat > "$work/inner.sh" <<INNER
# No prompter can open on this display: once the keyring is locked, its unlock
# request is dismissed, as when the user cancels the desktop's prompt.
dbus-update-activation-environment DISPLAY= WAYLAND_DISPLAY=
start_app
wait_for "$out/app.log" "SMOKE at restore " 200
find_main
sleep 0.3
click restore
wait_for "$out/app.log" "SMOKE prompt-open" 50
xdotool type --delay 40 "wrong horse"
xdotool key Return
wait_for "$out/app.log" "SMOKE restore-wrong" 100
shot restore-wrong
xdotool key Escape
wait_for "$out/app.log" "SMOKE at backup-now " 50
click backup-now
wait_for "$out/app.log" "SMOKE ask-open" 50
xdotool key Escape
wait_for "$out/app.log" "SMOKE backup-now " 50
shot backup-now
wait_for "$out/app.log" "SMOKE at dismiss " 200
shot backup-now-later
click dismiss
wait_for "$out/app.log" "SMOKE at password " 50
gdbus call --session -d org.freedesktop.secrets -o /org/freedesktop/secrets -m org.freedesktop.Secret.Service.Lock "['/org/freedesktop/secrets/collection/login']" > /dev/null
click password
xdotool type --delay 40 "x"
wait_for "$out/app.log" "SMOKE password-kept" 150
shot password
wait_for "$out/app.log" "SMOKE done" 200
stop_app
INNER

window_run 180
window_check "the protected backup is made" 'SMOKE made {"ok":'
window_check "a wrong password keeps its prompt open, on top of the settings dialog" \
  "SMOKE restore-wrong [Wrong password, or the backup file has been altered.] on-top=true settings-open=true"
window_check "cancelling the prompt leaves the settings dialog open" "SMOKE restore-closed settings-open=true"
window_check "a backup whose password was not given is said on the Backup page, on top" \
  "SMOKE backup-now [Auto-backup failed: "
grep -F "SMOKE backup-now [" "$out/app.log" | grep -qF "on-top=true" && window_pass "the backup failure is not hidden" || window_fail "the backup failure is not hidden"
grep -F "SMOKE backup-now-later [Auto-backup failed: " "$out/app.log" | grep -qF "status-cleared=true" &&
  window_pass "it stays after the status line has cleared" || window_fail "it stays after the status line has cleared"
window_check "Dismiss takes it away" "SMOKE dismissed"
window_check "a password the locked keyring did not keep is said on the Backup page" \
  "SMOKE password-kept [The password was not kept: The keyring is locked. Unlock it and try again.] on-top=true"
window_check "it stays after the status line has cleared" "SMOKE password-later [The password was not kept: "
window_result
