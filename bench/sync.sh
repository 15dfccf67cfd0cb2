#!/usr/bin/env bash
# Sync benchmark: a folder sync of a 10,000-note Knowledge Base with an empty
# shared folder, the same sync again with nothing changed, then with 100
# notes changed on each side; each beside unison in batch mode doing the same
# on copies of the same folders, in this one run. Figures: wall seconds, and
# for our run how many files each side hashed (an unchanged file is hashed at
# most once per run). Not part of the tests.
#   bench/sync.sh [notes]      (default 10000)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${BENCH_BUILD_DIR:-$ROOT/build-bench}"
# shellcheck source=bench/lib.sh
source "$ROOT/bench/lib.sh"
NOTES="${1:-10000}"

bench_install unison:unison python3:python3

TOOL="$(bench_build sync_bench)"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/zudoze-bench-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
export UNISON="$WORK/unison-home"
mkdir -p "$UNISON" "$WORK/shared" "$WORK/u-shared" "$WORK/data"

# The Knowledge Base: notes of 1 to 4 KiB in 100 folders.
python3 - "$WORK/kb" "$NOTES" <<'PY'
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
cp -a "$WORK/kb" "$WORK/u-kb"

# Changes 100 notes on each side, the same ones in both setups.
change() {  # local-root shared-root
  python3 - "$1" "$2" "$NOTES" <<'PY'
import os, sys
kb, shared, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
for k in range(100):
    i, j = (k * 37) % n, (k * 37 + n // 2) % n
    for root, idx, who in ((kb, i, "local"), (shared, j, "shared")):
        p = os.path.join(root, "area-%02d" % (idx % 100), "note-%05d.md" % idx)
        with open(p, "a") as f:
            f.write("changed on the %s side\n" % who)
PY
}

secs() { python3 -c 'import sys,time; print("%.2f" % (time.time() - float(sys.argv[1])))' "$1"; }
now() { python3 -c 'import time; print(time.time())'; }

ours() {
  local t out
  t="$(now)"
  out="$("$TOOL" "$WORK/kb" "$WORK/shared" "$WORK/data")"
  printf "  %-10s %8s s   %s\n" "zudoze" "$(secs "$t")" "${out#* ms  }"
}
theirs() {
  local t
  t="$(now)"
  unison "$WORK/u-kb" "$WORK/u-shared" -batch -ui text -silent -confirmbigdel=false >/dev/null 2>&1 || true
  printf "  %-10s %8s s\n" "unison" "$(secs "$t")"
}
listing() {
  local t
  t="$(now)"
  find "$WORK/kb" "$WORK/shared" -type f -printf '%s %T@ %p\n' >/dev/null
  printf "  %-10s %8s s\n" "find -printf (listing both folders)" "$(secs "$t")"
}

echo "== $NOTES notes with an empty shared folder"
sync
ours
theirs
echo "== again, nothing changed (files copied by the last run are hashed once more: too new to trust their times)"
ours
theirs
listing
echo "== and again, nothing changed"
ours
theirs
echo "== 100 notes changed on each side"
change "$WORK/kb" "$WORK/shared"
change "$WORK/u-kb" "$WORK/u-shared"
ours
theirs
diff -rq "$WORK/kb" "$WORK/shared" >/dev/null && echo "  zudoze: both sides equal" || echo "  zudoze: sides differ"
diff -rq "$WORK/u-kb" "$WORK/u-shared" >/dev/null && echo "  unison: both sides equal" || echo "  unison: sides differ"
echo "== our diagnostics lines (took, list, lock and exec in ms)"
sed -e 's/^[0-9]* /  /' -e 's/module=[^ ]* //' "$WORK/data/sync/diag.log"
