#!/usr/bin/env bash
# Typing speed in the real window: the app's own program (a build with the
# smoke hooks, build/src/host/zudoze) and bare CodeMirror 6 with the Markdown
# grammar in a bare GTK 4 + WebKitGTK window with the app's WebKit settings,
# each under Xvfb in turn, the same note open with the caret at the end of a
# paragraph near its middle, and the same keys pressed by xdotool at a steady
# pace. Inside each page bench/typing-probe.js takes each keystroke from its
# keydown to the frame painted after it. For each note size: the median over
# the rounds of each round's median and 95th percentile, ours beside the
# peer's, with the ratios (goal: median within x1.25, p95 within x1.5), and
# the CPU time each keystroke cost the page's web process and the window's own
# process (read from /proc around each round: work done, which a busy machine
# stretches much less than the latencies). The programs take turns per size,
# each started several times (BENCH_LAUNCHES), so all see the same machine
# load and no single start decides a figure: one start of the same program
# can sit 10-15 ms a key above another for all its rounds.
# Not part of the tests.
#   bench/typing.sh
#   BENCH_RUNS=rounds per start of a program (default 3)
#   BENCH_WARM=rounds typed first in each start and not counted (default 1):
#     the first keys after a start pay for the engine compiling the editor's
#     code, more of it in the app than in the bare page; the warm-up rounds
#     are printed on a line of their own
#   BENCH_LAUNCHES=starts per program and size, taken in turn (default 3)
#   BENCH_KEYS=keys per round (default 150), BENCH_PACE_MS=ms between keys (60)
#   BENCH_SIZES="bytes ..." (default "10000 1000000 10000000")
#   BENCH_APP=path/to/zudoze (default build/src/host/zudoze, smoke hooks on)
#   BENCH_BEFORE=path/to/an/earlier/zudoze: also measured in turn, in a row of its own
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${BENCH_BUILD_DIR:-$ROOT/build-bench}"
# shellcheck source=bench/lib.sh
source "$ROOT/bench/lib.sh"
RUNS="${BENCH_RUNS:-3}"
WARM="${BENCH_WARM:-1}"
LAUNCHES="${BENCH_LAUNCHES:-3}"
KEYS="${BENCH_KEYS:-150}"
PACE="${BENCH_PACE_MS:-60}"
SIZES="${BENCH_SIZES:-10000 1000000 10000000}"
APP="${BENCH_APP:-$ROOT/build/src/host/zudoze}"
BEFORE="${BENCH_BEFORE:-}"

bench_install xvfb-run:xvfb xdotool:xdotool dbus-run-session:dbus bc:bc
[ -x "$APP" ] || { echo "no program at $APP (configure build/ with -DZUDOZE_SMOKE_HOOKS=ON and build it)" >&2; exit 1; }
grep -qa zudozeSmoke "$APP" || { echo "$APP has no smoke hooks: the probe cannot report" >&2; exit 1; }
[ -z "$BEFORE" ] || grep -qa zudozeSmoke "$BEFORE" || { echo "$BEFORE has no smoke hooks" >&2; exit 1; }
BARE="$(bench_build bare_editor_window)"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/zudoze-typing-XXXXXX")"
trap 'rm -rf "$WORK" 2>/dev/null || true' EXIT
mkdir -p "$WORK/page" "$WORK/notes" "$WORK/logs"
cp "$ROOT/bench/bare-editor/index.html" "$WORK/page/"
# Bundled by the bundler Vite itself stands on, outside the app's own build.
"$ROOT/node_modules/.bin/rolldown" "$ROOT/bench/bare-editor/entry.ts" -f iife -m -p browser -o "$WORK/page/bare.js" \
  --logLevel warn >/dev/null
{ cat "$ROOT/e2e/window/lib.js"; echo "const BENCH_KEYS = $KEYS;"; cat "$ROOT/bench/typing-probe.js"; } > "$WORK/probe.js"
for size in $SIZES; do node "$ROOT/bench/typing-note.mjs" "$size" "$WORK/notes/note-$size.md" "$WORK/notes/note-$size.js"; done
text=$(printf 'typing speed %.0s' $(seq 1 $(( KEYS / 13 + 1 ))) | cut -c1-"$KEYS")

# Inside one virtual display and session bus: measure LOG WINDOW-NAME CMD...
# starts the program with a fresh home, waits for the probe, types the rounds
# and ends it; LOG.cpu gets each round's CPU ticks of the web process and of
# the program itself.
cat > "$WORK/inner.sh" <<INNER
set -u
wait_for() { local i; for i in \$(seq 1 \$3); do grep -qF -- "\$2" "\$1" 2>/dev/null && return 0; sleep 0.2; done; return 1; }
ticks() { awk '{print \$14 + \$15}' "/proc/\$1/stat" 2>/dev/null || echo 0; }
measure() {
  local log=\$1 name=\$2; shift 2
  rm -rf "$WORK/home" "$WORK/run"; mkdir -p "$WORK/home" "$WORK/run"; chmod 700 "$WORK/run"
  "\$@" > "\$log" 2>/dev/null & local pid=\$!
  if wait_for "\$log" "SMOKE bench ready" 1500; then
    local w; w=\$(xdotool search --onlyvisible --name "\$name" | head -1)
    xdotool windowactivate --sync "\$w" 2>/dev/null; xdotool windowfocus --sync "\$w" 2>/dev/null
    xdotool mousemove --window "\$w" 200 200
    local web; web=\$(ps -o pid=,comm= --ppid \$pid | awk '/WebKitWebProc/ {print \$1; exit}')
    local r w0 u0; for r in \$(seq 1 $((RUNS + WARM))); do
      w0=\$(ticks "\$web") u0=\$(ticks \$pid)
      xdotool type --delay $PACE "$text"
      wait_for "\$log" "SMOKE bench round \$r " 3000 || break
      echo "round \$r web=\$(( \$(ticks "\$web") - w0 )) ui=\$(( \$(ticks \$pid) - u0 ))" >> "\$log.cpu"
    done
  fi
  kill \$pid 2>/dev/null; wait \$pid 2>/dev/null
}
for size in $SIZES; do
  cp "$WORK/notes/note-\$size.js" "$WORK/page/note.js"
  for l in \$(seq 1 $LAUNCHES); do
    measure "$WORK/logs/ours-\$size-\$l.log" "Zudoze\\\$" "$APP" "$WORK/notes/note-\$size.md"
    measure "$WORK/logs/bare-\$size-\$l.log" "Bare editor" "$BARE" "file://$WORK/page/index.html" "$WORK/probe.js"
    [ -z "$BEFORE" ] || measure "$WORK/logs/before-\$size-\$l.log" "Zudoze\\\$" "$BEFORE" "$WORK/notes/note-\$size.md"
  done
done
INNER
env HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/data" XDG_CONFIG_HOME="$WORK/home/config" \
  XDG_CACHE_HOME="$WORK/home/cache" XDG_RUNTIME_DIR="$WORK/run" \
  ZUDOZE_UPDATER_ENDPOINT="http://127.0.0.1:9/latest.json" ZUDOZE_SMOKE_SCRIPT="$WORK/probe.js" \
  ZUDOZE_SMOKE_PRELOAD='try{localStorage.setItem("zudoze.tips.lastVersion","0")}catch(e){}' \
  WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 LIBGL_ALWAYS_SOFTWARE=1 GDK_BACKEND=x11 \
  timeout 7200 xvfb-run -a -s "-screen 0 1400x900x24" dbus-run-session -- bash "$WORK/inner.sh" >/dev/null 2>&1 || true

# rounds PREFIX [warm]: the counted rounds' lines (the warm-up rounds' with
# "warm") over all starts of one program.
rounds() {
  cat "$1"-[0-9]*.log 2>/dev/null | grep -a "^SMOKE bench round " |
    awk -v w="$WARM" -v want="${2:-counted}" '{n = $4 + 0; if ((want == "warm") == (n <= w)) print}'
}
# field PREFIX NAME [warm]: each round's NAME= figure.
field() { rounds "$1" "${3:-}" | sed -n "s/.* $2=\([0-9.]*\).*/\1/p"; }
# cpu PREFIX NAME: the median over the rounds of NAME's CPU ms a key.
tck=$(getconf CLK_TCK)
cpu() {
  local v; v=$(cat "$1"-[0-9]*.log.cpu 2>/dev/null | awk -v w="$WARM" '$2 + 0 > w' | sed -n "s/.* $2=\([0-9]*\).*/\1/p" | awk -v t="$tck" -v k="$KEYS" '{print $1 * 1000 / t / k}')
  # shellcheck disable=SC2086
  if [ -n "$v" ]; then bench_median $v; else echo 0; fi
}
# starts PREFIX: each start's median of its rounds' medians, to show how far starts differ.
starts() {
  local f v out=""
  for f in "$1"-[0-9]*.log; do
    v=$(grep -a "^SMOKE bench round " "$f" 2>/dev/null | awk -v w="$WARM" '$4 + 0 > w' | sed -n "s/.* median=\([0-9.]*\).*/\1/p")
    # shellcheck disable=SC2086
    [ -z "$v" ] || out="$out $(printf '%.0f' "$(bench_median $v)")"
  done
  echo "${out# }"
}
# seen PREFIX: keys the page saw over all rounds (warm-up too), against the keys typed.
seen() {
  local k; k=$({ field "$1" keys; field "$1" keys warm; })
  echo "$(echo "$k" | awk '{s += $1} END {print s + 0}')/$(( $(echo "$k" | grep -c .) * KEYS ))"
}
printf "keystroke to next frame, ms (median over %s starts x %s rounds of %s keys, %s ms apart, after %s warm-up rounds); CPU ms a key (web process + window)\n" \
  "$LAUNCHES" "$RUNS" "$KEYS" "$PACE" "$WARM"
printf "%-10s %21s %21s %17s %17s %17s %s\n" "note" "ours median / p95" "bare median / p95" "ratio med / p95" \
  "CPU ours" "CPU bare" "starts' medians (ours; bare), keys seen"
for size in $SIZES; do
  o="$WORK/logs/ours-$size" b="$WORK/logs/bare-$size"
  om=$(field "$o" median) op=$(field "$o" p95) bm=$(field "$b" median) bp=$(field "$b" p95)
  if [ -z "$om" ] || [ -z "$bm" ]; then
    echo "$size: no figures (ours: $(cat "$o"-*.log 2>/dev/null | grep -a 'bench error' | head -1), bare: $(cat "$b"-*.log 2>/dev/null | grep -a 'bench error' | head -1))"
    continue
  fi
  # shellcheck disable=SC2086
  om=$(bench_median $om) op=$(bench_median $op) bm=$(bench_median $bm) bp=$(bench_median $bp)
  printf "%-10s %10.1f / %8.1f %10.1f / %8.1f   x%5.2f / x%5.2f %7.1f + %6.1f %7.1f + %6.1f   %s; %s, %s %s\n" "$((size / 1000)) KB" \
    "$om" "$op" "$bm" "$bp" "$(echo "$om / $bm" | bc -l)" "$(echo "$op / $bp" | bc -l)" \
    "$(cpu "$o" web)" "$(cpu "$o" ui)" "$(cpu "$b" web)" "$(cpu "$b" ui)" "$(starts "$o")" "$(starts "$b")" "$(seen "$o")" "$(seen "$b")"
  wm=$(field "$o" median warm) wp=$(field "$o" p95 warm) xm=$(field "$b" median warm) xp=$(field "$b" p95 warm)
  if [ -n "$wm" ] && [ -n "$xm" ]; then
    # shellcheck disable=SC2086
    wm=$(bench_median $wm) wp=$(bench_median $wp) xm=$(bench_median $xm) xp=$(bench_median $xp)
    printf "%-10s %10.1f / %8.1f %10.1f / %8.1f   x%5.2f / x%5.2f\n" "  warm-up" "$wm" "$wp" "$xm" "$xp" \
      "$(echo "$wm / $xm" | bc -l)" "$(echo "$wp / $xp" | bc -l)"
  fi
  if [ -n "$BEFORE" ]; then
    e="$WORK/logs/before-$size" em=$(field "$e" median) ep=$(field "$e" p95)
    if [ -n "$em" ]; then
      # shellcheck disable=SC2086
      em=$(bench_median $em) ep=$(bench_median $ep)
      printf "%-10s %10.1f / %8.1f %21s   x%5.2f / x%5.2f %7.1f + %6.1f %17s   %s, %s\n" "  before" "$em" "$ep" "" \
        "$(echo "$em / $bm" | bc -l)" "$(echo "$ep / $bp" | bc -l)" "$(cpu "$e" web)" "$(cpu "$e" ui)" "" "$(starts "$e")" "$(seen "$e")"
    else
      echo "  before: no figures ($(cat "$e"-*.log 2>/dev/null | grep -a 'bench error' | head -1))"
    fi
  fi
done
