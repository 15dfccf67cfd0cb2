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
