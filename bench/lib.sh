# Shared by the benchmark scripts: installing the peer tools and building the
# small drivers that call our services directly.

# bench_install "command:package" ...: installs the packages whose command is
# missing.
bench_install() {
  local need=() pair
  for pair in "$@"; do
    command -v "${pair%%:*}" >/dev/null || [ -x "${pair%%:*}" ] || need+=("${pair##*:}")
  done
  if [ ${#need[@]} -gt 0 ]; then
    echo "installing: ${need[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get install -y -q "${need[@]}" >/dev/null
  fi
}

# bench_build TARGET: builds a driver of bench/CMakeLists.txt (release, no
# window, no tests) and prints its path.
bench_build() {
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DZUDOZE_BUILD_HOST=OFF -DZUDOZE_BUILD_TESTS=OFF -DZUDOZE_BUILD_BENCH=ON \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  ninja -C "$BUILD" -j3 "$1" >/dev/null
  echo "$BUILD/bench/$1"
}

# bench_median N...: the median of the numbers given.
bench_median() {
  printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else printf "%.4f\n", (v[NR/2]+v[NR/2+1])/2}'
}

# bench_wall CMD...: runs the command (output dropped) and prints its wall
# seconds, from the shell's own clock (no helper process to start).
bench_wall() {
  local t0=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || true
  echo "$EPOCHREALTIME - $t0" | bc -l
}

# bench_row LABEL OURS PEER-LABEL PEER [UNIT]: one row, with ours / peer.
bench_row() {
  printf "%-36s %9.3f %-2s  %-28s %9.3f %-2s  x%.2f\n" "$1" "$2" "${5:-s}" "$3" "$4" "${5:-s}" \
    "$(echo "$2 / $4" | bc -l)"
}

# bench_growth LABEL SMALL LARGE SIZE-RATIO: how a figure grew beside the input.
bench_growth() {
  printf "%-36s %9.3f -> %9.3f   x%.2f for x%s the input\n" "$1" "$2" "$3" "$(echo "$3 / $2" | bc -l)" "$4"
}
