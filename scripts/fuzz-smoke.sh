#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short, bounded
# time on a generated seed corpus. Longer runs by hand:
#   FUZZ_SECONDS=3600 scripts/fuzz-smoke.sh
# Last line: "RESULT fuzz: N passed, N failed" (one per target).
set -u
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
SECONDS_EACH="${FUZZ_SECONDS:-20}"
JOBS="${FUZZ_JOBS:-3}"
TARGETS=(fuzz_backup_reader fuzz_envelope_reader fuzz_base_map_reader fuzz_tombstones_reader fuzz_json_reader
  fuzz_update_manifest fuzz_front_matter)

passed=0
failed=0
finish() {
  echo "RESULT fuzz: ${passed} passed, ${failed} failed"
  exit $([ "$failed" -eq 0 ] && echo 0 || echo 1)
}

if ! command -v clang++ >/dev/null; then
  echo "clang++ not found"
  failed=${#TARGETS[@]}
  finish
fi

if ! CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DZUDOZE_FUZZ=ON -DZUDOZE_BUILD_HOST=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$BUILD.configure.log" 2>&1; then
  cat "$BUILD.configure.log"
  failed=${#TARGETS[@]}
  finish
fi
if ! ninja -C "$BUILD" -j"$JOBS" "${TARGETS[@]}" fuzz_seed_gen; then
  failed=${#TARGETS[@]}
  finish
fi

SEEDS="$BUILD/fuzz-seeds"
rm -rf "$SEEDS"
if ! "$BUILD/tests/fuzz/fuzz_seed_gen" "$SEEDS/fuzz_backup_reader" "$SEEDS/fuzz_envelope_reader"; then
  failed=${#TARGETS[@]}
  finish
fi
# A base map as the sync writes it.
mkdir -p "$SEEDS/fuzz_base_map_reader"
printf '%s' '{"a/b.md":{"hash":"00112233445566778899aabbccddeeff","mtimeMs":1700000000000},"c d.md":{"hash":"ffeeddccbbaa99887766554433221100","mtimeMs":0}}' \
  >"$SEEDS/fuzz_base_map_reader/written.json"

# A tombstone file, a settings file, a manifest and an entry as written.
mkdir -p "$SEEDS/fuzz_tombstones_reader" "$SEEDS/fuzz_json_reader" "$SEEDS/fuzz_update_manifest" "$SEEDS/fuzz_front_matter"
printf '%s' '[{"path":"a/b.md","deletedAt":1700000000000,"hash":"00112233445566778899aabbccddeeff"}]' \
  >"$SEEDS/fuzz_tombstones_reader/written.json"
printf '%s' '{"updater.endpoint":"https://example.invalid/latest.json","theme":"dark","n":[1,2.5,{"x":null}]}' \
  >"$SEEDS/fuzz_json_reader/settings.json"
printf '%s' '{"version":"9.0.0","notes":"n","pub_date":"2026-01-01T00:00:00Z","platforms":{"linux-x86_64-appimage":{"url":"https://example.invalid/z.AppImage","signature":"c2ln","size":100},"linux-x86_64":{"url":"u","signature":"s"}}}' \
  >"$SEEDS/fuzz_update_manifest/manifest.json"
printf -- '---\ntitle: "A case"\ntags: [one, "two, three"]\ntype: case\nstatus: curated\ncreated: 2026-01-01\n---\nBody line\n' \
  >"$SEEDS/fuzz_front_matter/entry.md"

for t in "${TARGETS[@]}"; do
  corpus="$BUILD/fuzz-corpus/$t"
  artifacts="$BUILD/fuzz-artifacts/$t/"
  mkdir -p "$corpus" "$artifacts"
  echo "== $t: ${SECONDS_EACH}s"
  if "$BUILD/tests/fuzz/$t" -max_total_time="$SECONDS_EACH" -timeout=20 -rss_limit_mb=2048 -max_len=8192 \
      -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" "$SEEDS/$t" >"$BUILD/$t.log" 2>&1; then
    echo "$t: passed ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$BUILD/$t.log" | grep -o '[0-9]*$') runs)"
    passed=$((passed + 1))
  else
    echo "$t: FAILED"
    tail -40 "$BUILD/$t.log"
    failed=$((failed + 1))
  fi
done
finish
