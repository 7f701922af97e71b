#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: in a normal build and in an
# AddressSanitizer + UndefinedBehaviorSanitizer build. (The whole project cannot build with clang 14 here:
# qpdf 11's JSON.hh does not compile with it in C++20 mode; the fuzz build below compiles the
# configuration reader with clang.) Then replays the saved fuzz inputs and fuzzes the
# config parser for a fixed number of runs from a fixed seed, so that the step passes or fails the same
# way every time (longer random fuzzing: scripts/fuzz.sh).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# About 26 s of CPU time: 45 to 60 s on a shared 2-core machine.
fuzz_runs=300000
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

echo "== Replay the saved fuzz inputs, then ${fuzz_runs} fuzzing runs from seed 1"
cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DTESSAVO_FUZZ=ON -DTESSAVO_BUILD_TESTS=OFF -DTESSAVO_BUILD_BENCH=OFF
cmake --build "$root/build-fuzz" --target fuzz_config
# A fresh copy each time: the fuzzer adds to the folder it is given, and leftovers from an earlier run
# would change what this run does.
scratch="$root/build-fuzz/corpus-replay"
rm -rf "$scratch"
mkdir -p "$scratch"
cp "$root"/tests/fuzz/corpus/* "$scratch/"
# The same runs every time: a fixed seed, Qt's hashes unseeded (they steer which code runs) and no
# re-reading of the folder on a timer.
QT_HASH_SEED=0 ASAN_OPTIONS=detect_leaks=0 "$root/build-fuzz/tests/fuzz/fuzz_config" -seed=1 \
    -runs="$fuzz_runs" -reload=0 -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix="$root/build-fuzz/" "$scratch"
echo "Fuzzing found no crash."
