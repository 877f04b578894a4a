#!/usr/bin/env bash
# Builds everything under AddressSanitizer + UndefinedBehaviorSanitizer and runs
# all tests. Extra arguments go to ctest (for example: -L store).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD=${BUILD_DIR:-build/asan}
JOBS=${JOBS:-$(nproc)}
# Line tables only (-g1) keep the sanitizers' stack traces readable at a fraction
# of the full debug information; gold links the large test programs faster.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPLINKORA_SANITIZE=ON -DPLINKORA_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=gold -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=gold >/dev/null
started=$SECONDS
cmake --build "$BUILD" -j "$JOBS"
built=$SECONDS
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$BUILD"
status=0
ctest --output-on-failure -j "$JOBS" --timeout 300 "$@" || status=$?
echo "build: $((built - started)) s, tests: $((SECONDS - built)) s ($JOBS jobs)"
exit $status
