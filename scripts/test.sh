#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: in a normal build and in an
# AddressSanitizer + UndefinedBehaviorSanitizer build. Then fuzzes the config parser for a bounded time.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
fuzz_seconds="${TESSAVO_FUZZ_SECONDS:-60}"
"$root/scripts/deps.sh" test

run_tests() {
    local dir="$1"
    # Tests use the offscreen platform; the few that drive a real window need an X server.
    (cd "$dir" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j 2 --timeout 600)
}

echo "== Build and test"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build"
run_tests "$root/build"

echo "== Build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSAVO_SANITIZE=ON \
    -DTESSAVO_BUILD_BENCH=OFF
cmake --build "$root/build-asan"
# Leak checking stays off: Qt and fontconfig keep process-lifetime allocations that LSan reports.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_tests "$root/build-asan"

echo "== Fuzz the config parser for ${fuzz_seconds} s"
cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DTESSAVO_FUZZ=ON -DTESSAVO_BUILD_TESTS=OFF -DTESSAVO_BUILD_BENCH=OFF
cmake --build "$root/build-fuzz" --target fuzz_config
mkdir -p "$root/build-fuzz/corpus"
cp "$root"/tests/fuzz/corpus/* "$root/build-fuzz/corpus/"
ASAN_OPTIONS=detect_leaks=0 "$root/build-fuzz/tests/fuzz/fuzz_config" -max_total_time="$fuzz_seconds" \
    -max_len=65536 -timeout=10 -rss_limit_mb=4096 "$root/build-fuzz/corpus"
echo "Fuzzing found no crash."
