#!/bin/bash
# Runs the keyring test program twice on a private home and session bus
# without a display, so nothing reaches the user's own keyring and an unlock
# request finds no prompter and is dismissed: once with a keyring daemon that
# the program starts and stops itself, once with no Secret Service at all, and
# once more without one for a folder whose secret the daemon's run kept.
set -u
prog=$1
for tool in gnome-keyring-daemon dbus-run-session; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is missing: scripts/setup.sh installs it" >&2
    exit 1
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
base=(env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME="$work/home"
  XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" XDG_CACHE_HOME="$work/home/cache"
  XDG_RUNTIME_DIR="$work/run" ZUDOZE_TEST_TMP="$work")
"${base[@]}" ZUDOZE_TEST_KEYRING=daemon dbus-run-session -- "$prog" --gtest_filter='KeyringTest.*' || exit 1
"${base[@]}" ZUDOZE_TEST_KEYRING=none DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" "$prog" --gtest_filter='NoSecretServiceTest.*' || exit 1
# The daemon's run left a secret in its keyring: now nobody answers for it.
"${base[@]}" ZUDOZE_TEST_KEYRING=unreachable DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" "$prog" --gtest_filter='UnreachableKeyringTest.*' || exit 1
