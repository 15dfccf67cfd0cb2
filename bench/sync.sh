#!/usr/bin/env bash
# Sync benchmark: a folder sync of a Knowledge Base into an empty shared
# folder, the same sync again with nothing changed, and with 100 notes changed
# on each side; each beside unison in batch mode doing the same on copies of
# the same folders, side by side in this one run (medians of BENCH_RUNS runs,
# with ours / peer). Done at 10,000 and at 50,000 notes, with how the figures
# grew. Our changed-notes run includes the 900 ms wait for the cross-device
# lock that the protocol requires. Not part of the tests.
#   bench/sync.sh [notes...]      (default 10000 50000)
#   BENCH_RUNS=3
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${BENCH_BUILD_DIR:-$ROOT/build-bench}"
# shellcheck source=bench/lib.sh
source "$ROOT/bench/lib.sh"
if [ $# -gt 0 ]; then COUNTS=("$@"); else COUNTS=(10000 50000); fi
RUNS="${BENCH_RUNS:-3}"

bench_install unison:unison python3:python3 bc:bc

TOOL="$(bench_build sync_bench)"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/zudoze-bench-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
export UNISON="$WORK/unison-home"
echo "machine: $(nproc) cores; $RUNS runs of each pair, medians"

# Notes of 1 to 4 KiB in 100 folders.
make_kb() {  # folder notes
  python3 - "$1" "$2" <<'PY'
import os, random, sys
root, n = sys.argv[1], int(sys.argv[2])
rnd = random.Random(7)
words = "the of and to in note idea plan sync file page link task draft list".split()
for i in range(n):
    folder = os.path.join(root, "area-%02d" % (i % 100))
    os.makedirs(folder, exist_ok=True)
    body = " ".join(rnd.choice(words) for _ in range(rnd.randint(180, 700)))
    with open(os.path.join(folder, "note-%05d.md" % i), "w") as f:
        f.write("# Note %d\n\n%s\n" % (i, body))
PY
}

# Changes 100 notes on each side, the same ones in both setups; `round` makes
# each round's change new.
change() {  # local-root shared-root notes round
  python3 - "$1" "$2" "$3" "$4" <<'PY'
import os, sys
kb, shared, n, rnd = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
for k in range(100):
    i, j = (k * 37) % n, (k * 37 + n // 2) % n
    for root, idx, who in ((kb, i, "local"), (shared, j, "shared")):
        p = os.path.join(root, "area-%02d" % (idx % 100), "note-%05d.md" % idx)
        with open(p, "a") as f:
            f.write("changed on the %s side, round %s\n" % (who, rnd))
PY
}

ours() { bench_wall "$TOOL" "$WORK/kb" "$WORK/shared" "$WORK/data"; }
theirs() { bench_wall unison "$WORK/u-kb" "$WORK/u-shared" -batch -ui text -silent -confirmbigdel=false; }
listing() { bench_wall find "$WORK/kb" "$WORK/shared" -type f -printf '%s %T@ %p\n'; }

# rows NOTES: prints the rows and leaves the medians in R_FIRST R_SAME R_CHANGED R_LIST.
rows() {
  local notes=$1 r
  local -a of=() tf=() os=() ts=() oc=() tc=() ls=()
  echo "== $notes notes"
  rm -rf "$WORK/kb" "$WORK/u-kb"
  make_kb "$WORK/kb" "$notes"
  cp -a "$WORK/kb" "$WORK/u-kb"
  for r in $(seq "$RUNS"); do
    rm -rf "$WORK/shared" "$WORK/u-shared" "$WORK/data" "$UNISON"
    mkdir -p "$WORK/shared" "$WORK/u-shared" "$WORK/data" "$UNISON"
    sync
    of+=("$(ours)")
    tf+=("$(theirs)")
  done
  # The first unchanged run hashes the files the copy wrote once more (too new
  # to trust their times); the runs after it are the steady state.
  sleep 2
  ours >/dev/null
  theirs >/dev/null
  for r in $(seq "$RUNS"); do
    os+=("$(ours)")
    ts+=("$(theirs)")
    ls+=("$(listing)")
  done
  for r in $(seq "$RUNS"); do
    change "$WORK/kb" "$WORK/shared" "$notes" "$r"
    change "$WORK/u-kb" "$WORK/u-shared" "$notes" "$r"
    oc+=("$(ours)")
    tc+=("$(theirs)")
  done
  diff -rq "$WORK/kb" "$WORK/shared" >/dev/null || echo "  zudoze: the sides differ"
  diff -rq "$WORK/u-kb" "$WORK/u-shared" >/dev/null || echo "  unison: the sides differ"
  R_FIRST=$(bench_median "${of[@]}"); R_SAME=$(bench_median "${os[@]}")
  R_CHANGED=$(bench_median "${oc[@]}"); R_LIST=$(bench_median "${ls[@]}")
  local u_changed
  u_changed=$(bench_median "${tc[@]}")
  bench_row "first sync into an empty folder" "$R_FIRST" "unison" "$(bench_median "${tf[@]}")"
  bench_row "unchanged re-run" "$R_SAME" "unison" "$(bench_median "${ts[@]}")"
  bench_row "100 + 100 notes changed" "$R_CHANGED" "unison" "$u_changed"
  bench_row "  the same less the 900 ms lock wait" "$(echo "$R_CHANGED - 0.9" | bc -l)" "unison" "$u_changed"
  bench_row "unchanged re-run" "$R_SAME" "find -printf, both sides" "$R_LIST"
}

first=""
for n in "${COUNTS[@]}"; do
  rows "$n"
  if [ -z "$first" ]; then
    first=("$n" "$R_FIRST" "$R_SAME" "$R_CHANGED" "$R_LIST")
  else
    echo "== growth from ${first[0]} to $n notes"
    bench_growth "first sync" "${first[1]}" "$R_FIRST" "$((n / first[0]))"
    bench_growth "unchanged re-run" "${first[2]}" "$R_SAME" "$((n / first[0]))"
    bench_growth "100 + 100 notes changed" "${first[3]}" "$R_CHANGED" "$((n / first[0]))"
    bench_growth "listing both sides (find)" "${first[4]}" "$R_LIST" "$((n / first[0]))"
  fi
done
echo "== our diagnostics lines of the last size (took, list, lock and exec in ms)"
sed -e 's/^[0-9]* /  /' -e 's/module=[^ ]* //' "$WORK/data/sync/diag.log" | tail -n "$((RUNS * 2 + 2))"
