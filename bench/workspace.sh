#!/usr/bin/env bash
# Workspace benchmark: kb_list, kb_search (a rare and a common word) on a
# Knowledge Base of 10,000 notes (about 100 MB), and vault_list_files on a
# tree of 100,000 files, each beside "rg -c -i WORD" or "find" on the same
# folder in this one run. Times are the best of a few warm runs, with the
# whole answer built as the page would receive it. Not part of the tests.
#   bench/workspace.sh [runs]      (default 3)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${BENCH_BUILD_DIR:-$ROOT/build-bench}"
# shellcheck source=bench/lib.sh
source "$ROOT/bench/lib.sh"
RUNS="${1:-3}"
NOTES=10000
TREE_DIRS=1000
FILES_PER_DIR=100

bench_install rg:ripgrep python3:python3

TOOL="$(bench_build workspace_tool)"

# BENCH_WORK names a folder to keep the generated data in between runs.
if [ -n "${BENCH_WORK:-}" ]; then
  WORK="$BENCH_WORK"
  mkdir -p "$WORK"
else
  WORK="$(mktemp -d "${TMPDIR:-/tmp}/zudoze-bench-XXXXXX")"
  trap 'rm -rf "$WORK"' EXIT
fi
KB="$WORK/kb"
TREE="$WORK/tree"

if [ ! -f "$WORK/.generated" ]; then
echo "generating $NOTES notes and $((TREE_DIRS * FILES_PER_DIR)) files in $WORK"
rm -rf "$KB" "$TREE"
python3 - "$KB" "$TREE" "$NOTES" "$TREE_DIRS" "$FILES_PER_DIR" <<'PY'
import os, random, sys
kb, tree, notes, dirs, per_dir = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
rng = random.Random(7)
words = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet", "kilo",
         "lima", "mike", "november", "oscar", "papa", "quebec", "romeo", "sierra", "tango", "uniform", "victor",
         "whiskey", "xray", "yankee", "zulu", "the", "and", "note", "project", "meeting", "Zudoze", "\u00e9cole",
         "caf\u00e9", "\u0e01\u0e32\u0e23", "Stra\u00dfe"]
for n in range(notes):
    folder = os.path.join(kb, "area-%02d" % (n % 50), "sub-%d" % (n % 4))
    os.makedirs(folder, exist_ok=True)
    lines = ["---", "title: Note %d %s" % (n, rng.choice(words)), "tags: [%s, %s]" % (rng.choice(words), rng.choice(words)),
             "type: case", "status: curated", "created: 2024-01-%02dT10:00:00Z" % (1 + n % 28),
             "updated: 2024-02-%02dT10:00:00Z" % (1 + n % 28), "---", ""]
    size = 0
    while size < 10000:
        line = " ".join(rng.choice(words) for _ in range(rng.randint(4, 16)))
        if n % 1000 == 0 and size == 0:
            line += " quokka"          # the rare word: 10 notes
        lines.append(line)
        size += len(line) + 1
    with open(os.path.join(folder, "note-%05d.md" % n), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
for d in range(dirs):
    folder = os.path.join(tree, "d%02d" % (d % 20), "sub%04d" % d)
    os.makedirs(folder, exist_ok=True)
    for i in range(per_dir):
        open(os.path.join(folder, "file-%03d.%s" % (i, "md" if i % 3 else "png")), "w").close()
PY
touch "$WORK/.generated"
fi
du -sh "$KB" | sed 's/^/knowledge base: /'

best_of() {  # runs a command RUNS times, prints the best wall seconds
  local best="" t0 t1 s
  for _ in $(seq "$RUNS"); do
    t0=$EPOCHREALTIME
    "$@" >/dev/null
    t1=$EPOCHREALTIME
    s=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$s < $best" | bc -l)" = 1 ]; then best=$s; fi
  done
  printf "%.4f" "$best"
}
row() {  # label ours peer-label peer
  printf "%-26s %8.3f s   %-22s %8.3f s\n" "$1" "$2" "$3" "$4"
}
ours() {  # command args -> seconds
  "$TOOL" "$1" "$2" "$RUNS" | cut -d' ' -f1
}

# Warm the page cache once for everyone.
cat "$KB"/*/*/*.md >/dev/null
find "$TREE" >/dev/null

rg_rare=$(best_of rg -c -i quokka "$KB")
rg_common=$(best_of rg -c -i zulu "$KB")
find_tree=$(best_of find "$TREE")
rg_all=$(best_of rg -c -i --files-with-matches "" "$KB")

row "kb_list" "$(ours kb_list "{\"root\":\"$KB\"}")" "rg -c -i '' (all)" "$rg_all"
row "kb_search rare word" "$(ours kb_search "{\"root\":\"$KB\",\"query\":\"quokka\"}")" "rg -c -i quokka" "$rg_rare"
row "kb_search common word" "$(ours kb_search "{\"root\":\"$KB\",\"query\":\"zulu\"}")" "rg -c -i zulu" "$rg_common"
row "vault_list_files" "$(ours vault_list_files "{\"path\":\"$TREE\"}")" "find" "$find_tree"
