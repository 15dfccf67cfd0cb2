#!/usr/bin/env bash
# Drive copy benchmark: one file up to the loopback Drive fake and back down,
# through the stores a sync uses, beside curl doing the same requests
# (a streamed PATCH upload and a GET download) against the same server, in
# this one run: wall seconds and peak resident size of each, with ours /
# peer. Medians of BENCH_RUNS runs. Not part of the tests.
#   bench/drive.sh [MiB]      (default 1024)
#   BENCH_RUNS=3
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${BENCH_BUILD_DIR:-$ROOT/build-bench}"
# shellcheck source=bench/lib.sh
source "$ROOT/bench/lib.sh"
MIB="${1:-1024}"
RUNS="${BENCH_RUNS:-3}"

bench_install curl:curl bc:bc /usr/bin/time:time

TOOL="$(bench_build drive_bench)"
FAKE="$(bench_build bench-fake-drive)"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/zudoze-bench-XXXXXX")"
coproc SERVER { exec "$FAKE"; }
trap 'kill "$SERVER_PID" 2>/dev/null || true; rm -rf "$WORK"' EXIT
read -r line <&"${SERVER[0]}"
BASE="$(echo "$line" | awk '{print $4}')"
TOKEN="$(echo "$line" | awk '{print $6}')"
API="$BASE/drive/v3"
UPLOAD="$BASE/upload/drive/v3"
AUTH="Authorization: Bearer $TOKEN"

mkdir -p "$WORK/src" "$WORK/ours" "$WORK/peer"
head -c "$((MIB << 20))" /dev/urandom >"$WORK/src/big.bin"
echo "machine: $(nproc) cores; a file of $MIB MiB; $RUNS runs of each pair, medians"

new_folder() {  # prints the id of a new folder under root
  curl -s -H "$AUTH" -H 'Content-Type: application/json' \
    -d "{\"name\":\"bench-$1\",\"parents\":[\"root\"],\"mimeType\":\"application/vnd.google-apps.folder\"}" \
    "$API/files?fields=id" | sed 's/.*"id":"\([^"]*\)".*/\1/'
}
new_file() {  # folder: prints the id of a new empty file in it
  curl -s -H "$AUTH" -H 'Content-Type: application/json' \
    -d "{\"name\":\"big.bin\",\"parents\":[\"$1\"]}" "$API/files?fields=id" | sed 's/.*"id":"\([^"]*\)".*/\1/'
}

# measured CMD...: "wall-seconds peak-KiB" of the command.
measured() {
  local t0=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$WORK/rss" "$@" >/dev/null 2>"$WORK/err" || { cat "$WORK/err" >&2; exit 1; }
  echo "$(echo "$EPOCHREALTIME - $t0" | bc -l) $(cat "$WORK/rss")"
}

declare -a ou_t=() ou_m=() pu_t=() pu_m=() od_t=() od_m=() pd_t=() pd_m=()
for r in $(seq "$RUNS"); do
  folder="$(new_folder "$r")"
  read -r t m < <(measured "$TOOL" "$API" "$UPLOAD" "$TOKEN" up "$WORK/src" big.bin "$folder")
  ou_t+=("$t"); ou_m+=("$m")
  rm -f "$WORK/ours/big.bin"
  read -r t m < <(measured "$TOOL" "$API" "$UPLOAD" "$TOKEN" down "$WORK/ours" big.bin "$folder")
  od_t+=("$t"); od_m+=("$m")
  cmp -s "$WORK/src/big.bin" "$WORK/ours/big.bin" || { echo "our download differs" >&2; exit 1; }

  id="$(new_file "$folder")"
  read -r t m < <(measured curl -s -f -X PATCH -H "$AUTH" -H 'Content-Type: application/octet-stream' \
    -T "$WORK/src/big.bin" "$UPLOAD/files/$id?uploadType=media&fields=md5Checksum")
  pu_t+=("$t"); pu_m+=("$m")
  read -r t m < <(measured curl -s -f -H "$AUTH" -o "$WORK/peer/big.bin" "$API/files/$id?alt=media")
  pd_t+=("$t"); pd_m+=("$m")
done

row() {  # label ours-times ours-rss peer-times peer-rss
  local ot om pt pm
  ot="$(bench_median $2)"; om="$(bench_median $3)"; pt="$(bench_median $4)"; pm="$(bench_median $5)"
  printf '%-9s ours %6.2f s %7.0f KiB   curl %6.2f s %7.0f KiB   time ours/peer %.2f   memory ours/peer %.2f\n' \
    "$1" "$ot" "$om" "$pt" "$pm" "$(echo "$ot / $pt" | bc -l)" "$(echo "$om / $pm" | bc -l)"
}
row upload "${ou_t[*]}" "${ou_m[*]}" "${pu_t[*]}" "${pu_m[*]}"
row download "${od_t[*]}" "${od_m[*]}" "${pd_t[*]}" "${pd_m[*]}"
