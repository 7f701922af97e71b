#!/usr/bin/env bash
# Installs what is missing, builds the programs and makes the Debian package build/tessavo_VERSION_ARCH.deb
# (the path is printed last). Install it with: sudo apt install ./build/tessavo_*.deb
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/deps.sh" package
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# What the package holds, and nothing else: no tests, no benchmarks.
cmake --build "$root/build" --target tessavo tessavo-impose tessavo-pdf-worker desktop_files
(cd "$root/build" && cpack -G DEB)
ls "$root"/build/tessavo_*.deb
