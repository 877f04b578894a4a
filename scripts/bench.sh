#!/usr/bin/env bash
# Builds the benchmarks (release) and runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/compiler-cache.sh
BUILD=${BUILD_DIR:-build/bench}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLINKORA_TESTS=OFF -DPLINKORA_BENCH=ON \
    "${ccache_launcher[@]}" >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
for b in "$BUILD"/bench_*; do [ -x "$b" ] && "$b" "$@"; done
