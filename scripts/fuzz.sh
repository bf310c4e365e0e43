#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (AddressSanitizer, UndefinedBehavior-
# Sanitizer) and runs each for SECONDS (default 120), one after the other on one job, starting
# from the forge's seeds in tests/fuzz/corpus. New inputs collect in build-fuzz/corpus/<name>;
# a crash leaves its reproducer in build-fuzz/crashes/<name>/ (copy it to tests/fuzz/crashes/
# <name>/ with its fix so the regular suite replays it). Exits 1 when a target found a crash.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]      e.g. scripts/fuzz.sh 30 nmea mf2
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-120}"
shift || true
BUILD="${KORVEX_FUZZ_BUILD:-build-fuzz}"

# clang's libFuzzer and sanitizer runtimes; only this script needs them.
if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORVEX_FUZZ=ON -DKORVEX_TESTS=OFF "${launcher[@]}" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for dir in tests/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi
cmake --build "$BUILD" -j "${KORVEX_FUZZ_BUILD_JOBS:-2}" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_LOGGING_RULES="*.debug=false"
export TZ=Asia/Seoul LC_ALL=C.UTF-8

found=0
summary=()
for name in "${targets[@]}"; do
    work="$BUILD/corpus/$name"
    crashes="$BUILD/crashes/$name"
    mkdir -p "$work" "$crashes"
    log="$BUILD/fuzz_$name.log"
    echo "== fuzz_$name for ${SECONDS_EACH}s" >&2
    # stderr of the code under test (its own error lines) is closed; libFuzzer and the
    # sanitizers report on a descriptor of their own.
    status=0
    # One process, one job: the machine is shared.
    "$BUILD/tests/fuzz/fuzz_$name" -max_total_time="$SECONDS_EACH" -close_fd_mask=2 \
        -rss_limit_mb=4096 -timeout=25 -print_final_stats=1 \
        -artifact_prefix="$crashes/" "$work" "tests/fuzz/corpus/$name" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    found_here=$(find "$crashes" -type f | wc -l)
    summary+=("$(printf '%-16s %10s runs  %s reproducer(s)  exit %s' "$name" "${runs:-?}" "$found_here" "$status")")
    if [ "$status" -ne 0 ] || [ "$found_here" -ne 0 ]; then
        found=1
        grep -m5 -E "ERROR|SUMMARY|runtime error" "$log" >&2 || true
    fi
done
printf '%s\n' "${summary[@]}"
exit $found
