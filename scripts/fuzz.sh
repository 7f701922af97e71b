#!/usr/bin/env bash
# Fuzzes the config.yaml reader at random for as long as asked, starting from the saved inputs. Run by
# hand (e.g. `nice bash scripts/fuzz.sh 600`); the test command only replays the saved inputs and fuzzes
# from a fixed seed. Usage: fuzz.sh [SECONDS] (default 600)
#
# Inputs that reach new code are saved in build-fuzz/corpus-new/; a crash stops the run and leaves its
# input in build-fuzz/crashes/. A crash input belongs in tests/fuzz/corpus/ (under a name that says what
# it is) and in a row of tests/tst_config_service.cpp.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-600}"
if [[ ! "$seconds" =~ ^[0-9]+$ ]]; then
    echo "usage: $0 [SECONDS]" >&2
    exit 2
fi
"$root/scripts/deps.sh" test

cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DTESSAVO_FUZZ=ON -DTESSAVO_BUILD_TESTS=OFF -DTESSAVO_BUILD_BENCH=OFF
cmake --build "$root/build-fuzz" --target fuzz_config

corpus="$root/build-fuzz/corpus-new"
crashes="$root/build-fuzz/crashes"
mkdir -p "$corpus" "$crashes"
# New inputs go to the first folder only: the saved corpus is read, never written.
if ! ASAN_OPTIONS=detect_leaks=0 "$root/build-fuzz/tests/fuzz/fuzz_config" -max_total_time="$seconds" \
    -max_len=65536 -timeout=10 -rss_limit_mb=4096 -artifact_prefix="$crashes/" "$corpus" \
    "$root/tests/fuzz/corpus"; then
    echo "Fuzzing found a crash; its input is in $crashes/" >&2
    exit 1
fi
echo "Fuzzing found no crash in ${seconds} s; new inputs are in $corpus/"
