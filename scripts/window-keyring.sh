#!/usr/bin/env bash
# The real window with the desktop's keyring: the automatic backup's password
# goes into the open keyring and never into the data folder; with the keyring
# locked and its unlock prompt dismissed, the window says the keyring is
# locked, no backup is written without the password, and nothing is written
# in the clear.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup keyring "$root/e2e/smoke/keyring.js"
backups="$work/backups"
mkdir -p "$backups"

cat > "$work/inner.sh" <<INNER
# No prompter can open on this display: an unlock request is dismissed, as
# when the user cancels the desktop's prompt.
dbus-update-activation-environment DISPLAY= WAYLAND_DISPLAY=

start_app
wait_for "$out/app.log" "SMOKE done" 150
stop_app
mv "$out/app.log" "$out/open.log"
find "$work/home" -path '*/keys/*' -type f ! -name '.*' > "$out/open-keys.txt"

gdbus call --session -d org.freedesktop.secrets -o /org/freedesktop/secrets -m org.freedesktop.Secret.Service.Lock "['/org/freedesktop/secrets/collection/login']" > /dev/null
export ZUDOZE_SMOKE_PRELOAD="\$ZUDOZE_SMOKE_PRELOAD;localStorage.setItem('zudoze.autobackup.enabled','true');localStorage.setItem('zudoze.autobackup.folder','$backups');localStorage.setItem('zudoze.autobackup.encrypt','true')"
start_app
wait_for "$out/app.log" "SMOKE done" 150
find_main
sleep 2; shot locked
stop_app
find "$work/home" -path '*/keys/*' -type f ! -name '.*' > "$out/locked-keys.txt"
ls "$backups" > "$out/backups.txt"
INNER

window_run
cat "$out/open.log" "$out/app.log" > "$out/both.log" 2>/dev/null
check() { if grep -qF -- "$2" "$out/both.log"; then window_pass "$1"; else window_fail "$1" "wanted: $2"; fi; }
check "the open keyring keeps the password" 'SMOKE set {"ok":null}'
check "it reads it back" 'SMOKE get again {"ok":"kept in the keyring"}'
check "the locked keyring is said so on reading" 'SMOKE get {"error":"The keyring is locked. Unlock it and try again."}'
check "the window says the automatic backup failed on the locked keyring" \
  "SMOKE status [Auto-backup failed: The keyring is locked. Unlock it and try again.]"
check "setting it while locked is refused" 'SMOKE set while locked {"error":"The keyring is locked. Unlock it and try again."}'
if [ -f "$out/open-keys.txt" ] && [ ! -s "$out/open-keys.txt" ] && [ -f "$out/locked-keys.txt" ] && [ ! -s "$out/locked-keys.txt" ]; then
  window_pass "no key file is written in the data folder"
else
  window_fail "no key file is written in the data folder" "$(cat "$out/open-keys.txt" "$out/locked-keys.txt" 2>/dev/null)"
fi
if [ -f "$out/backups.txt" ] && [ ! -s "$out/backups.txt" ]; then
  window_pass "no backup is written without its password"
else
  window_fail "no backup is written without its password" "$(cat "$out/backups.txt" 2>/dev/null)"
fi
cp "$out/both.log" "$out/app.log" 2>/dev/null
window_result
