#!/usr/bin/env bash
# Memory of the running window: the release program with one short note open
# beside a bare GTK 4 window holding a WebKitGTK view with a tiny page (the
# floor any program on this stack pays), each started in turn under Xvfb with
# the same private home. For each: seconds from launch until its window is
# mapped, and the PSS summed over the program and all its child processes
# (web and network processes) 12 s after that. Medians of the rounds, with
# the difference: the figure that matters, as absolute PSS moves with what
# else runs on the machine. One warm-up round first (not counted) so both
# start from the same stored state (the tips tour already seen).
# Not part of the tests.
#   bench/memory.sh [rounds]          (default 3)
#   BENCH_APP=path/to/zudoze to take a program already built
#   BENCH_SETTLE=seconds to wait after the window appears (default 12)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${BENCH_BUILD_DIR:-$ROOT/build-bench}"
# shellcheck source=bench/lib.sh
source "$ROOT/bench/lib.sh"
ROUNDS="${1:-3}"
SETTLE="${BENCH_SETTLE:-12}"

bench_install xvfb-run:xvfb xdotool:xdotool dbus-run-session:dbus bc:bc

if [ -n "${BENCH_APP:-}" ]; then
  APP="$BENCH_APP"
else
  # scripts/run.sh rebuilds what changed, then starts the program: with no
  # display to open it ends at once.
  env DISPLAY= WAYLAND_DISPLAY= timeout 1800 bash "$ROOT/scripts/run.sh" >/dev/null 2>&1 || true
  APP="$ROOT/build-app/src/host/zudoze"
fi
[ -x "$APP" ] || { echo "no program at $APP (build it with scripts/run.sh)" >&2; exit 1; }
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DZUDOZE_BUILD_HOST=OFF -DZUDOZE_BUILD_TESTS=OFF -DZUDOZE_BUILD_BENCH=ON \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$BUILD" -j3 bare_window >/dev/null
BARE="$BUILD/bench/bare_window"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/zudoze-memory-XXXXXX")"
# The document portal may keep a mount under the runtime folder a moment longer.
trap 'rm -rf "$WORK" 2>/dev/null || true' EXIT
mkdir -p "$WORK/home" "$WORK/run" "$WORK/notes"
chmod 700 "$WORK/run"
printf '# Shopping\n\nA short note: milk, **bread** and [tea](https://example.invalid).\n' > "$WORK/notes/note.md"

# One measured launch, run inside its own virtual display and session bus:
# writes "SECONDS KIB" (window mapped, PSS of the tree) to the file named
# first, and with BENCH_DETAIL=1 each process's PSS and name to stderr.
cat > "$WORK/measure.sh" <<'MEASURE'
set -u
result=$1 name=$2 settle=$3; shift 3
descendants() { local c; for c in $(pgrep -P "$1"); do echo "$c"; descendants "$c"; done; }
t0=$EPOCHREALTIME
"$@" >/dev/null 2>&1 &
pid=$!
if ! timeout 60 xdotool search --sync --onlyvisible --name "$name" >/dev/null 2>&1; then
  kill "$pid" 2>/dev/null; echo "? ?" > "$result"; exit 0
fi
mapped=$(echo "$EPOCHREALTIME - $t0" | bc -l)
sleep "$settle"
kib=0
for p in "$pid" $(descendants "$pid"); do
  v=$(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null || echo 0)
  kib=$((kib + ${v:-0}))
  [ -n "${BENCH_DETAIL:-}" ] && printf '  %8d kB  %s\n' "${v:-0}" "$(tr '\0' ' ' < "/proc/$p/cmdline" | cut -c1-80)" >&2
done
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
printf '%.3f %d\n' "$mapped" "$kib" > "$result"
MEASURE

# run NAME-PATTERN PROGRAM ARGS...: one launch with the private home; prints
# "SECONDS KIB". The session's own chatter (bus, portals) is dropped.
run() {
  rm -f "$WORK/result"
  env HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/data" XDG_CONFIG_HOME="$WORK/home/config" \
    XDG_CACHE_HOME="$WORK/home/cache" XDG_RUNTIME_DIR="$WORK/run" \
    ZUDOZE_UPDATER_ENDPOINT="http://127.0.0.1:9/latest.json" \
    WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 LIBGL_ALWAYS_SOFTWARE=1 GDK_BACKEND=x11 \
    timeout 120 xvfb-run -a -s "-screen 0 1400x900x24" dbus-run-session -- bash "$WORK/measure.sh" "$WORK/result" \
    "$1" "$SETTLE" "${@:2}" 2>&1 >/dev/null | grep -a '^  ' >&2 || true
  cat "$WORK/result" 2>/dev/null || echo "? ?"
}

app_t=() app_m=() bare_t=() bare_m=()
run "Zudoze\$" "$APP" "$WORK/notes/note.md" >/dev/null
run "^Bare WebKit window\$" "$BARE" >/dev/null
for r in $(seq 1 "$ROUNDS"); do
  read -r t m < <(run "Zudoze\$" "$APP" "$WORK/notes/note.md")
  app_t+=("$t"); app_m+=("$m")
  read -r t m < <(run "^Bare WebKit window\$" "$BARE")
  bare_t+=("$t"); bare_m+=("$m")
  echo "round $r: app ${app_t[-1]} s $((app_m[-1] / 1024)) MB, bare window ${bare_t[-1]} s $((bare_m[-1] / 1024)) MB"
done

at=$(bench_median "${app_t[@]}") bt=$(bench_median "${bare_t[@]}")
am=$(echo "$(bench_median "${app_m[@]}") / 1024" | bc -l) bm=$(echo "$(bench_median "${bare_m[@]}") / 1024" | bc -l)
diffs=()
for i in "${!app_m[@]}"; do diffs+=("$(( (app_m[i] - bare_m[i]) / 1024 ))"); done
bench_row "window mapped" "$at" "bare GTK 4 + WebKitGTK" "$bt" s
bench_row "PSS ${SETTLE} s later (MB)" "$am" "bare GTK 4 + WebKitGTK" "$bm" MB
printf "%-36s %+9.1f MB (median of the rounds' differences: %+d MB)\n" "difference" "$(echo "$am - $bm" | bc -l)" \
  "$(bench_median "${diffs[@]}" | cut -d. -f1)"
printf "%-36s %+9.3f s\n" "start-up difference" "$(echo "$at - $bt" | bc -l)"
