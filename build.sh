#!/usr/bin/env bash
# Set-up, build and test of Qorvel on Debian 12.
#   ./build.sh run    install missing packages, build, start the program
#   ./build.sh demo   the same, logged on to the demo server (tests/fixtures/demo) on a free port
#   ./build.sh test   install missing packages, build, run every test
#   ./build.sh bench  install missing packages, build the program and the benchmarks (bench/)
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-svg-dev qt6-l10n-tools qt6-translations-l10n
  unixodbc unixodbc-dev tdsodbc freetds-bin libsqliteodbc sqlite3
  libzip-dev libpcre2-dev libssl-dev
  libreoffice-calc-nogui
  libgtest-dev libgmock-dev poppler-utils
  libqscintilla2-qt6-dev
  fonts-noto-cjk breeze-icon-theme xdg-utils desktop-file-utils
  xvfb xauth gdb mold
)

# Fuzzing of the SQL formatter and of the readers of T-SQL text (tests/fuzz): clang with its
# libFuzzer runtime builds the targets in a folder of its own, and `test` runs each from its
# corpus for its share of FUZZ_SECONDS (0 skips them): the formatter two thirds, the readers one.
PACKAGES+=(clang libclang-rt-14-dev)
FUZZ_DIR=${FUZZ_DIR:-build-fuzz}
FUZZ_SECONDS=${FUZZ_SECONDS:-60}
FUZZ_ROOT=$PWD

# The clang build folder (the fuzz targets, and the compile-alone check below).
configure_clang_dir() {
  if [ ! -f "$FUZZ_DIR/build.ninja" ]; then
    cmake -S . -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQORVEL_FUZZ=ON -DQORVEL_BENCH=OFF
  fi
}

run_fuzz_targets() {
  [ "$FUZZ_SECONDS" -gt 0 ] || return 0
  (
    cd "$FUZZ_ROOT"
    configure_clang_dir
    cmake --build "$FUZZ_DIR" -j "$JOBS" --target fuzz_formatter fuzz_readers
    local readers=$((FUZZ_SECONDS / 3))
    [ "$readers" -gt 0 ] || readers=1
    local formatter=$((FUZZ_SECONDS - readers))
    [ "$formatter" -gt 0 ] || formatter=1
    # New inputs go to a scratch folder; the corpora in the repository are only read.
    local name seconds
    for name in formatter readers; do
      seconds=$formatter
      [ "$name" = readers ] && seconds=$readers
      mkdir -p "$FUZZ_DIR/$name-found"
      "$FUZZ_DIR/tests/fuzz/fuzz_$name" -seed=1 -max_total_time="$seconds" -timeout=10 \
        -artifact_prefix="$FUZZ_DIR/$name-" "$FUZZ_DIR/$name-found" "tests/fuzz/corpus/$name"
    done
  )
}

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

JOBS=${JOBS:-$(nproc)}
BUILD_DIR=${BUILD_DIR:-build}
CMAKE_EXTRA=()

# SANITIZE=1: address and undefined-behaviour sanitizers, in a build folder of their own
# (build-asan); leak reports are off, any other report fails the test that caused it.
if [ "${SANITIZE:-0}" = 1 ]; then
  BUILD_DIR=${SANITIZE_BUILD_DIR:-build-asan}
  CMAKE_EXTRA=(-DQORVEL_SANITIZE=ON -DQORVEL_BENCH=OFF)
  DEBUG_INFO=${DEBUG_INFO:-lines} # the reports name files and lines
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
  # The sanitizers make a test four to six times slower, and one test (every key with every
  # modifier in the completion list) takes minutes alone and cannot be split: a longer limit.
  TEST_LIMIT=${TEST_LIMIT:-1800}
fi
TEST_LIMIT=${TEST_LIMIT:-600}

# DEBUG_INFO: the objects' debug information, full (-g), lines (-g1) or none (-g0, the default
# here: it halves the assembler's and linker's work; gdb still names functions). Read when the
# build folder is configured.
DEBUG_INFO=${DEBUG_INFO:-none}

configure_and_build() {
  if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQORVEL_DEBUG_INFO="$DEBUG_INFO" "${CMAKE_EXTRA[@]}"
  fi
  # The benchmarks are built by `bench` only (and from then on in that folder).
  if [ "${1:-}" = bench ]; then
    cmake "$BUILD_DIR" -DQORVEL_BENCH=ON > /dev/null
  fi
  cmake --build "$BUILD_DIR" -j "$JOBS"
}

# The demo: the TDS test server answers from tests/fixtures/demo on a free loopback port, the
# program logs on to it, and the server stops when the program exits. Its statement log and the
# statements it could not answer are kept in the build folder. QORVEL_DEMO_SMOKE=1 runs it
# unattended: the program exits once its connection window is shown, and the run fails when it
# does not or when a statement of the log-on went unanswered.
run_demo() {
  local server="$BUILD_DIR/tests/support/tds_server/qorvel-test-server"
  local log="$BUILD_DIR/demo-server.log" unanswered="$BUILD_DIR/demo-unanswered.sql"
  if [ ! -x "$server" ]; then
    echo "$server is missing (configured without the tests?)" >&2
    exit 1
  fi
  rm -f "$unanswered"
  local srv line
  exec {srv}< <(exec "$server" --fixtures tests/fixtures/demo --port 0 --log "$log" --record "$unanswered")
  local pid=$!
  if ! read -r -u "$srv" line || [[ $line != "listening on "* ]]; then
    echo "The demo server did not start:" >&2
    cat "$log" >&2 || true
    exit 1
  fi
  local port=${line##*:}
  trap 'kill "$pid" 2>/dev/null || true' EXIT
  echo "Demo server on 127.0.0.1,$port (statement log: $log, unanswered statements: $unanswered)"
  local rc=0
  "$BUILD_DIR/qorvel" "/U=sa/pass@127.0.0.1,$port" "$@" || rc=$?
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  trap - EXIT
  if [ "${QORVEL_DEMO_SMOKE:-0}" = 1 ] && [ "$rc" -eq 0 ] && [ -s "$unanswered" ]; then
    echo "The demo left statements unanswered:" >&2
    cat "$unanswered" >&2
    rc=1
  fi
  return "$rc"
}

case "${1:-}" in
  run)
    install_packages
    configure_and_build
    exec "$BUILD_DIR/qorvel" "${@:2}"
    ;;
  demo)
    install_packages
    configure_and_build
    run_demo "${@:2}"
    ;;
  bench)
    install_packages
    configure_and_build bench
    echo "Benchmarks: $BUILD_DIR/bench/bench_* (each prints its figures; bench/<name>/README.md)"
    ;;
  test)
    install_packages
    configure_and_build
    # Every source and every header compiled on its own (cmake/alone_check.cmake): a file that
    # compiles only inside its unity batch, or a header that leans on another, fails the run here
    # with the file named. The check only parses, and clang parses in half the time GCC takes and
    # reads a precompiled header lazily: it runs in the clang folder, building nothing else there.
    # ALONE_CHECK=gcc runs it in the build folder with the build's own compiler, 0 leaves it out.
    case "${ALONE_CHECK:-clang}" in
      0) ;;
      gcc) cmake --build "$BUILD_DIR" -j "$JOBS" --target qorvel_alone_check ;;
      *)
        configure_clang_dir
        cmake --build "$FUZZ_DIR" -j "$JOBS" --target qorvel_alone_check
        ;;
    esac
    run_fuzz_targets
    # The shuffled test runs (CTest label shuffle) share one seed, printed here:
    # GTEST_RANDOM_SEED=<seed> ctest -L shuffle runs the same orders again.
    export GTEST_RANDOM_SEED=${GTEST_RANDOM_SEED:-$((RANDOM % 99999 + 1))}
    echo "Shuffled test runs: seed $GTEST_RANDOM_SEED"
    cd "$BUILD_DIR"
    # The live tier needs a server (QORVEL_TEST_DSN): `ctest -L live`, as .ci/run does.
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$JOBS" --timeout "$TEST_LIMIT" -LE '^live$'
    ;;
  *)
    echo "usage: $0 run|demo|test|bench" >&2
    exit 2
    ;;
esac
