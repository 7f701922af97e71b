#!/usr/bin/env bash
# Peak memory of tessavo-impose -o on a pile of N small invoices (default 20,000): bounded by one batch,
# not growing with the number of files. Usage: bench/run_bench_impose_memory.sh [BUILD_DIR] [N]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
count="${2:-20000}"
work="$(mktemp -d /tmp/tessavo-bench-pile-XXXXXX)"
trap 'rm -rf "$work"' EXIT
"$build/bench/tessavo-bench-pile" "$work/in" "$count"
/usr/bin/time -f "elapsed %e s, peak resident memory of tessavo-impose %M kB" \
    "$build/src/cli/tessavo-impose" -o "$work/out" -n 20 "$work/in" 2>"$work/log" >"$work/paths" || {
    tail -5 "$work/log" >&2
    exit 1
}
tail -1 "$work/log"
echo "batches written: $(wc -l <"$work/paths")"
