#!/usr/bin/env bash
# Runs tessavo-bench-print against a private CUPS server of its own (scripts/cups-test-server.sh),
# then stops the server. Arguments go to the benchmark (--pause-ms N, --mode print|preview|both).
# Usage: bench/run_bench_print.sh [BUILD_DIR] [ARGS...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
shift || true
server_dir="/tmp/tessavo-cups-bench-$$"
trap 'bash "$root/scripts/cups-test-server.sh" stop "$server_dir"' EXIT
bash "$root/scripts/cups-test-server.sh" start "$server_dir"
CUPS_SERVER="$server_dir/cups.sock" "$build/bench/tessavo-bench-print" "$@"
echo "jobs received by the private queue: $(ls "$server_dir/out"/*.data 2>/dev/null | wc -l)"
