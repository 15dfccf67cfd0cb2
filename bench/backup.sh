#!/usr/bin/env bash
# Backup benchmark: sealing and opening a 1 GiB archive beside age and
# "openssl enc -aes-256-ctr" (the raw cipher's pace), and kb_backup_zip on a
# 10,000-note Knowledge Base beside "zip -r -q", all in this one run.
# Figures: wall seconds and peak resident memory. Not part of the tests.
#   bench/backup.sh [size-in-MiB]      (default 1024)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${BENCH_BUILD_DIR:-$ROOT/build-bench}"
# shellcheck source=bench/lib.sh
source "$ROOT/bench/lib.sh"
SIZE_MIB="${1:-1024}"
NOTES=10000
PASSWORD="bench password"

bench_install age:age zip:zip /usr/bin/time:time

TOOL="$(bench_build backup_tool)"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/zudoze-bench-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

# "<seconds> <peak KiB>" of a command, from GNU time.
measure() {
  /usr/bin/time -f "%e %M" -o "$WORK/time" "$@" >/dev/null
  cat "$WORK/time"
}
row() {  # label seconds kib
  printf "%-34s %8.2f s %10.1f MiB\n" "$1" "$2" "$(echo "$3 / 1024" | bc -l)"
}

echo "== archive of ${SIZE_MIB} MiB (random bytes)"
head -c "$((SIZE_MIB * 1024 * 1024))" /dev/urandom >"$WORK/plain"
sync

read -r s k < <("$TOOL" seal "$WORK/plain" "$WORK/sealed" "$PASSWORD")
row "zudoze seal (incl. 600000 rounds)" "$s" "$k"
rm -f "$WORK/time"
read -r s k < <("$TOOL" open "$WORK/sealed" "$PASSWORD" "$WORK/opened")
row "zudoze open (incl. 600000 rounds)" "$s" "$k"
cmp -s "$WORK/plain" "$WORK/opened" || { echo "decrypted archive differs"; exit 1; }
rm -f "$WORK/sealed" "$WORK/opened"

age-keygen -o "$WORK/key.txt" 2>/dev/null
recipient="$(age-keygen -y "$WORK/key.txt")"
read -r s k < <(measure age -r "$recipient" -o "$WORK/plain.age" "$WORK/plain")
row "age encrypt (X25519 key)" "$s" "$k"
read -r s k < <(measure age -d -i "$WORK/key.txt" -o "$WORK/plain.dec" "$WORK/plain.age")
row "age decrypt" "$s" "$k"
rm -f "$WORK/plain.age" "$WORK/plain.dec"

read -r s k < <(measure openssl enc -aes-256-ctr -K "$(printf '%064d' 0)" -iv "$(printf '%032d' 0)" \
  -in "$WORK/plain" -out "$WORK/plain.ctr")
row "openssl enc -aes-256-ctr" "$s" "$k"
read -r s k < <(measure openssl enc -d -aes-256-ctr -K "$(printf '%064d' 0)" -iv "$(printf '%032d' 0)" \
  -in "$WORK/plain.ctr" -out "$WORK/plain.ctr.dec")
row "openssl enc -d -aes-256-ctr" "$s" "$k"
rm -f "$WORK/plain" "$WORK/plain.ctr" "$WORK/plain.ctr.dec"

echo "== Knowledge Base of ${NOTES} notes"
python3 - "$WORK/kb" "$NOTES" <<'PY'
import os, random, sys
root, n = sys.argv[1], int(sys.argv[2])
random.seed(7)
words = "note plan idea meeting draft link task review summary backlog release".split()
for i in range(n):
    folder = os.path.join(root, f"area-{i % 20:02d}", f"topic-{i % 7}")
    os.makedirs(folder, exist_ok=True)
    body = " ".join(random.choice(words) for _ in range(random.randint(100, 600)))
    with open(os.path.join(folder, f"note-{i:05d}.md"), "w") as f:
        f.write(f"---\ntitle: Note {i}\ntags: [bench]\n---\n\n# Note {i}\n\n{body}\n")
PY
mkdir -p "$WORK/backups"
sync
read -r s k < <("$TOOL" kbzip "$WORK/kb" "$WORK/backups" "zudoze-kb-backup-bench.zip")
row "zudoze kb_backup_zip" "$s" "$k"
read -r s k < <(cd "$WORK/kb" && measure zip -r -q "$WORK/backups/zip-r.zip" .)
row "zip -r -q" "$s" "$k"
printf "%-34s %8s   %s\n" "archive sizes (ours / zip)" "" \
  "$(stat -c %s "$WORK/backups/zudoze-kb-backup-bench.zip") / $(stat -c %s "$WORK/backups/zip-r.zip") bytes"
