#!/usr/bin/env bash
# Backup benchmark: sealing and opening an archive of random bytes beside age
# (and beside "openssl enc -aes-256-ctr", the raw cipher's pace), and
# kb_backup_zip beside "zip -r -q" (the same level 6), each pair run side by
# side RUNS times in this one run; medians, with ours / peer. Then the same at
# a 4 GiB archive (when the disk has room) and at 50,000 notes, with how the
# figures grew. Figures: wall seconds and peak resident memory (the whole
# process, shared libraries' pages included). Not part of the tests.
#   bench/backup.sh [size-in-MiB [large-size-in-MiB]]   (default 1024 4096)
#   BENCH_RUNS=3 (runs of each pair), BENCH_NOTES="10000 50000"
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${BENCH_BUILD_DIR:-$ROOT/build-bench}"
# shellcheck source=bench/lib.sh
source "$ROOT/bench/lib.sh"
SIZE_MIB="${1:-1024}"
LARGE_MIB="${2:-4096}"
RUNS="${BENCH_RUNS:-3}"
read -r -a NOTE_COUNTS <<<"${BENCH_NOTES:-10000 50000}"
PASSWORD="bench password"

bench_install age:age zip:zip /usr/bin/time:time bc:bc

TOOL="$(bench_build backup_tool)"
# Seal and open run in a driver that loads only their own libraries, so its
# peak memory is theirs and not the archive code's.
SEAL_TOOL="$(bench_build seal_tool)"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/zudoze-bench-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
echo "machine: $(nproc) cores; $RUNS runs of each pair, medians"

# "<seconds> <peak KiB>" of a command, from GNU time.
measure() {
  /usr/bin/time -f "%e %M" -o "$WORK/time" "$@" >/dev/null
  cat "$WORK/time"
}
mib() { echo "$1 / 1024" | bc -l; }

age-keygen -o "$WORK/key.txt" 2>/dev/null
recipient="$(age-keygen -y "$WORK/key.txt")"

# archive_rows MiB: prints the rows of one archive size and leaves the medians
# in A_SEAL A_OPEN A_SEAL_MEM A_OPEN_MEM.
archive_rows() {
  local size=$1 r s k
  local -a seal=() open=() seal_k=() open_k=() age_e=() age_d=() age_ek=() age_dk=() age_es=() ctr=()
  echo "== archive of $size MiB (random bytes)"
  head -c "$((size * 1024 * 1024))" /dev/urandom >"$WORK/plain"
  sync
  for r in $(seq "$RUNS"); do
    read -r s k < <("$SEAL_TOOL" seal "$WORK/plain" "$WORK/sealed" "$PASSWORD")
    seal+=("$s"); seal_k+=("$k")
    read -r s k < <(measure age -r "$recipient" -o "$WORK/plain.age" "$WORK/plain")
    age_e+=("$s"); age_ek+=("$k")
    # age leaves its file to the page cache; ours is flushed to the disk.
    age_es+=("$(bench_wall sh -c "age -r '$recipient' -o '$WORK/plain.age' '$WORK/plain' && sync '$WORK/plain.age'")")
    read -r s k < <("$SEAL_TOOL" open "$WORK/sealed" "$PASSWORD" "$WORK/opened")
    open+=("$s"); open_k+=("$k")
    read -r s k < <(measure age -d -i "$WORK/key.txt" -o "$WORK/plain.dec" "$WORK/plain.age")
    age_d+=("$s"); age_dk+=("$k")
    read -r s k < <(measure openssl enc -aes-256-ctr -K "$(printf '%064d' 0)" -iv "$(printf '%032d' 0)" \
      -in "$WORK/plain" -out "$WORK/plain.ctr")
    ctr+=("$s")
    [ "$r" = 1 ] && { cmp -s "$WORK/plain" "$WORK/opened" || { echo "decrypted archive differs"; exit 1; }; }
    rm -f "$WORK/sealed" "$WORK/opened" "$WORK/plain.age" "$WORK/plain.dec" "$WORK/plain.ctr"
  done
  A_SEAL=$(bench_median "${seal[@]}"); A_OPEN=$(bench_median "${open[@]}")
  A_SEAL_MEM=$(mib "$(bench_median "${seal_k[@]}")"); A_OPEN_MEM=$(mib "$(bench_median "${open_k[@]}")")
  bench_row "seal (600000 rounds included)" "$A_SEAL" "age -r (X25519 key)" "$(bench_median "${age_e[@]}")"
  bench_row "seal, flushed to the disk" "$A_SEAL" "age -r, then sync FILE" "$(bench_median "${age_es[@]}")"
  bench_row "open (600000 rounds included)" "$A_OPEN" "age -d" "$(bench_median "${age_d[@]}")"
  bench_row "seal, peak memory" "$A_SEAL_MEM" "age -r, peak memory" "$(mib "$(bench_median "${age_ek[@]}")")" MiB
  bench_row "open, peak memory" "$A_OPEN_MEM" "age -d, peak memory" "$(mib "$(bench_median "${age_dk[@]}")")" MiB
  bench_row "seal" "$A_SEAL" "openssl enc -aes-256-ctr" "$(bench_median "${ctr[@]}")"
  rm -f "$WORK/plain"
}

archive_rows "$SIZE_MIB"
small=("$A_SEAL" "$A_OPEN" "$A_SEAL_MEM" "$A_OPEN_MEM")
free_mib=$(df -Pm "$WORK" | awk 'NR==2 {print $4}')
if [ "$free_mib" -gt $((LARGE_MIB * 4 + 2048)) ]; then
  archive_rows "$LARGE_MIB"
  factor=$(echo "$LARGE_MIB / $SIZE_MIB" | bc -l | sed 's/\.0*$//;s/\(\.[0-9][0-9]\)[0-9]*/\1/')
  echo "== growth from $SIZE_MIB MiB to $LARGE_MIB MiB"
  bench_growth "seal seconds" "${small[0]}" "$A_SEAL" "$factor"
  bench_growth "open seconds" "${small[1]}" "$A_OPEN" "$factor"
  bench_growth "seal peak MiB (must not grow)" "${small[2]}" "$A_SEAL_MEM" "$factor"
  bench_growth "open peak MiB (must not grow)" "${small[3]}" "$A_OPEN_MEM" "$factor"
else
  echo "== no $LARGE_MIB MiB run: $free_mib MiB free on the disk"
fi

# kb_rows NOTES: leaves the median of ours in K_OURS and of zip in K_ZIP.
kb_rows() {
  local notes=$1 r s k
  local -a ours=() ours_k=() theirs=()
  echo "== Knowledge Base of $notes notes"
  rm -rf "$WORK/kb" "$WORK/backups"
  python3 - "$WORK/kb" "$notes" <<'PY'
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
  for r in $(seq "$RUNS"); do
    read -r s k < <("$TOOL" kbzip "$WORK/kb" "$WORK/backups" "zudoze-kb-backup-bench.zip")
    ours+=("$s"); ours_k+=("$k")
    rm -f "$WORK/backups/zip-r.zip"
    read -r s k < <(cd "$WORK/kb" && measure zip -r -q -6 "$WORK/backups/zip-r.zip" .)
    theirs+=("$s")
  done
  K_OURS=$(bench_median "${ours[@]}"); K_ZIP=$(bench_median "${theirs[@]}")
  bench_row "kb_backup_zip (level 6, flushed)" "$K_OURS" "zip -r -q -6" "$K_ZIP"
  printf "%-36s %9.1f MiB; archive sizes: ours %s, zip %s bytes\n" "kb_backup_zip, peak memory" \
    "$(mib "$(bench_median "${ours_k[@]}")")" "$(stat -c %s "$WORK/backups/zudoze-kb-backup-bench.zip")" \
    "$(stat -c %s "$WORK/backups/zip-r.zip")"
}

kb_small=""
for n in "${NOTE_COUNTS[@]}"; do
  kb_rows "$n"
  if [ -z "$kb_small" ]; then
    kb_small=("$n" "$K_OURS" "$K_ZIP")
  else
    echo "== growth from ${kb_small[0]} to $n notes"
    bench_growth "kb_backup_zip seconds" "${kb_small[1]}" "$K_OURS" "$((n / kb_small[0]))"
    bench_growth "zip -r -q seconds" "${kb_small[2]}" "$K_ZIP" "$((n / kb_small[0]))"
  fi
done
