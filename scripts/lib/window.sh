# Shared steps of the checks that run the real window under Xvfb. Source it,
# then: window_setup NAME; write "$work/inner.sh" (it may use $app, $out,
# $work and the wait_for helper); window_run; window_check ... ; window_result.
# The page script named by ZUDOZE_SMOKE_SCRIPT runs after e2e/window/lib.js and
# reports lines through the "zudozeSmoke" handler; they land in "$out/app.log"
# as "SMOKE <text>".

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/scripts/lib/node.sh"
app="$root/build/src/host/zudoze"
passed=0
failed=0

# window_setup NAME [PAGE_SCRIPT]: a private home, data and runtime folder, and
# build/window/NAME (build/smoke for the smoke test) for logs and screenshots.
window_setup() {
  local name=$1 script=${2:-}
  if [ "$name" = smoke ]; then out="$root/build/smoke"; else out="$root/build/window/$name"; fi
  rm -rf "$out"; mkdir -p "$out"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/home" "$work/notes" "$work/run"
  chmod 700 "$work/run"
  export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" \
    XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/run"
  [ -n "$script" ] && export ZUDOZE_SMOKE_SCRIPT="$script"
  # Updates are looked for on this machine only (a closed port), and the tips
  # tour that a first start opens is taken as seen unless a check wants it.
  export ZUDOZE_UPDATER_ENDPOINT="http://127.0.0.1:9/latest.json"
  if [ -z "${ZUDOZE_FIRST_START:-}" ]; then
    export ZUDOZE_SMOKE_PRELOAD='try{if(!localStorage.getItem("zudoze.tips.lastVersion"))localStorage.setItem("zudoze.tips.lastVersion","0")}catch(e){}'
  fi
  export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 LIBGL_ALWAYS_SOFTWARE=1 GDK_BACKEND=x11
  window_name=$name
}

# Prepended to inner.sh: wait_for FILE TEXT [TENTHS] waits until FILE holds TEXT;
# start_app, stop_app, find_main, click and shot are the steps every check takes.
window_prelude() {
  cat <<PRELUDE
set -u
wait_for() { local i; for i in \$(seq 1 \${3:-100}); do grep -qF -- "\$2" "\$1" 2>/dev/null && return 0; sleep 0.2; done; return 1; }
# start_app [ARGS...]: the app in the background, its output in app.log and app.err; \$pid is its process.
start_app() { "$app" "\$@" > "$out/app.log" 2> "$out/app.err" & pid=\$!; }
stop_app() { kill \$pid 2>/dev/null; wait \$pid 2>/dev/null; }
# start_wm: a window manager where one is installed, for checks that need focus to follow raised windows.
start_wm() { if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & sleep 1; fi; }
# find_main: the main window (its title ends with the app's name) in \$main, raised and focused.
find_main() { main=\$(xdotool search --onlyvisible --name "Zudoze\\\$" | head -1); [ -n "\$main" ] && xdotool windowactivate --sync "\$main" 2>/dev/null; }
# click NAME: a mouse click where the page script last reported "SMOKE at NAME X Y".
click() { xdotool mousemove --window "\$main" \$(grep "SMOKE at \$1 " "$out/app.log" | tail -1 | awk '{print \$(NF-1), \$NF}') click 1; sleep 0.6; }
shot() { import -window root "$out/\$1.png" 2>/dev/null || true; }
# mark: the number of lines in app.log now; after MARK TEXT waits for TEXT in what the page reports after it.
mark() { wc -l < "$out/app.log"; }
after() { local i; for i in \$(seq 1 50); do tail -n +\$1 "$out/app.log" | grep -qF -- "\$2" && return 0; sleep 0.2; done; return 1; }
# step NAME: the page's last "SMOKE state" line, kept in steps.log (the app writes app.log at its own offset).
step() { echo "step \$1 \$(grep 'SMOKE state' "$out/app.log" | tail -1)" >> "$out/steps.log"; }
# The session's keyring, open as after a desktop login, so that a secret the app
# keeps never makes the keyring ask for a new password on the display.
keyring_owned() { gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; }
keyring_pid=
if command -v gnome-keyring-daemon >/dev/null 2>&1; then
  printf 'window-check' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 & keyring_pid=\$!
  for i in \$(seq 1 100); do keyring_owned && break; sleep 0.1; done
  trap 'kill \$keyring_pid 2>/dev/null' EXIT
fi
PRELUDE
}

# window_run [SECONDS]: runs "$work/inner.sh" on a fresh virtual display with
# its own session bus, so single-instance checks and shortcuts stay private.
window_run() {
  { window_prelude; cat "$work/inner.sh"; } > "$work/inner-full.sh"
  # Page scripts start from the shared steps in e2e/window/lib.js.
  if [ -n "${ZUDOZE_SMOKE_SCRIPT:-}" ] && [ "$ZUDOZE_SMOKE_SCRIPT" != "$work/page-script.js" ]; then
    cat "$root/e2e/window/lib.js" "$ZUDOZE_SMOKE_SCRIPT" > "$work/page-script.js"
    export ZUDOZE_SMOKE_SCRIPT="$work/page-script.js"
  fi
  timeout "${1:-180}" xvfb-run -a -s "-screen 0 1400x900x24" dbus-run-session -- bash "$work/inner-full.sh"
}

window_pass() { passed=$((passed+1)); echo "ok   $1"; }
window_fail() { failed=$((failed+1)); echo "FAIL $1${2:+ ($2)}"; }

# window_check DESCRIPTION TEXT: passes when the app's log holds TEXT.
window_check() {
  if grep -qF -- "$2" "$out/app.log" 2>/dev/null; then window_pass "$1"; else window_fail "$1" "wanted: $2"; fi
}

# step_check DESCRIPTION PATTERN: passes when a line the inner script's `step` kept matches PATTERN (grep -E).
step_check() {
  if grep -qE -- "$2" "$out/steps.log" 2>/dev/null; then window_pass "$1"; else window_fail "$1" "wanted: $2; got: $(tr '\n' ';' < "$out/steps.log" 2>/dev/null)"; fi
}

# window_result: the log on failure, then the RESULT line the test command reads.
window_result() {
  if [ $failed -gt 0 ]; then
    echo "--- app log"; cat "$out/app.log" 2>/dev/null
    echo "--- app errors"; tail -20 "$out/app.err" 2>/dev/null
  fi
  echo "RESULT $window_name: $passed passed, $failed failed"
}
