#!/usr/bin/env bash
# Workspace benchmark: kb_list, kb_search (a rare and a common word) on a
# Knowledge Base of 10,000 notes (about 100 MB) and of 50,000, and
# vault_list_files on a tree of 100,000 files, each beside "rg -c -i WORD" or
# "find" on the same folder, side by side in this one run: medians of warm
# runs, with ours / peer, and how the figures grew with the notes. Our figure
# is the whole answer built as the page would receive it. Not part of the
# tests.
#   bench/workspace.sh [runs]      (default 5)
#   BENCH_NOTES="10000 50000", BENCH_WORK=folder to keep the generated data in
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${BENCH_BUILD_DIR:-$ROOT/build-bench}"
# shellcheck source=bench/lib.sh
source "$ROOT/bench/lib.sh"
RUNS="${1:-5}"
read -r -a NOTE_COUNTS <<<"${BENCH_NOTES:-10000 50000}"
TREE_DIRS=1000
FILES_PER_DIR=100

bench_install rg:ripgrep python3:python3 bc:bc

TOOL="$(bench_build workspace_tool)"

if [ -n "${BENCH_WORK:-}" ]; then
  WORK="$BENCH_WORK"
  mkdir -p "$WORK"
else
  WORK="$(mktemp -d "${TMPDIR:-/tmp}/zudoze-bench-XXXXXX")"
  trap 'rm -rf "$WORK"' EXIT
fi
echo "machine: $(nproc) cores; $RUNS runs of each pair, medians"

make_kb() {  # folder notes
  [ -f "$1/.generated" ] && return
  echo "generating $2 notes in $1"
  rm -rf "$1"
  python3 - "$1" "$2" <<'PY'
import os, random, sys
kb, notes = sys.argv[1], int(sys.argv[2])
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
            line += " quokka"          # the rare word: one note in a thousand
        lines.append(line)
        size += len(line) + 1
    with open(os.path.join(folder, "note-%05d.md" % n), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
PY
  touch "$1/.generated"
}

make_tree() {  # folder
  [ -f "$1/.generated" ] && return
  echo "generating $((TREE_DIRS * FILES_PER_DIR)) files in $1"
  rm -rf "$1"
  python3 - "$1" "$TREE_DIRS" "$FILES_PER_DIR" <<'PY'
import os, sys
tree, dirs, per_dir = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for d in range(dirs):
    folder = os.path.join(tree, "d%02d" % (d % 20), "sub%04d" % d)
    os.makedirs(folder, exist_ok=True)
    for i in range(per_dir):
        open(os.path.join(folder, "file-%03d.%s" % (i, "md" if i % 3 else "png")), "w").close()
PY
  touch "$1/.generated"
}

# pair LABEL COMMAND JSON PEER-LABEL PEER...: RUNS rounds of ours then the
# peer; prints the row and leaves our median in P_OURS.
pair() {
  local label=$1 command=$2 args=$3 peer_label=$4 r
  shift 4
  local -a o=() p=()
  for r in $(seq "$RUNS"); do
    o+=("$("$TOOL" "$command" "$args" 1 | cut -d' ' -f1)")
    p+=("$(bench_wall "$@")")
  done
  P_OURS=$(bench_median "${o[@]}")
  bench_row "$label" "$P_OURS" "$peer_label" "$(bench_median "${p[@]}")"
}

first=""
for n in "${NOTE_COUNTS[@]}"; do
  kb="$WORK/kb-$n"
  make_kb "$kb" "$n"
  echo "== $n notes ($(du -sh "$kb" | cut -f1))"
  find "$kb" -name "*.md" -exec cat {} + >/dev/null  # warm the page cache for both
  pair "kb_list" kb_list "{\"root\":\"$kb\"}" "rg -c -i '' (all)" rg -c -i --files-with-matches "" "$kb"
  list=$P_OURS
  pair "kb_search rare word" kb_search "{\"root\":\"$kb\",\"query\":\"quokka\"}" "rg -c -i quokka" \
    rg -c -i quokka "$kb"
  rare=$P_OURS
  pair "kb_search common word" kb_search "{\"root\":\"$kb\",\"query\":\"zulu\"}" "rg -c -i zulu" \
    rg -c -i zulu "$kb"
  common=$P_OURS
  if [ -z "$first" ]; then
    first=("$n" "$list" "$rare" "$common")
    make_tree "$WORK/tree"
    find "$WORK/tree" >/dev/null
    pair "vault_list_files (100,000 files)" vault_list_files "{\"path\":\"$WORK/tree\"}" "find" find "$WORK/tree"
  else
    echo "== growth from ${first[0]} to $n notes"
    bench_growth "kb_list" "${first[1]}" "$list" "$((n / first[0]))"
    bench_growth "kb_search rare word" "${first[2]}" "$rare" "$((n / first[0]))"
    bench_growth "kb_search common word" "${first[3]}" "$common" "$((n / first[0]))"
  fi
done
