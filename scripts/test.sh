#!/usr/bin/env bash
# Builds everything under AddressSanitizer + UndefinedBehaviorSanitizer and runs
# all tests. Extra arguments go to ctest (for example: -L store).
# SANITIZER=thread builds under ThreadSanitizer instead (scripts/tsan.sh).
# PLINKORA_WERROR=ON fails the build on a compiler warning (CI sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/compiler-cache.sh
SANITIZER=${SANITIZER:-address}
JOBS=${JOBS:-$(nproc)}
# Line tables only (-g1) keep the sanitizers' stack traces readable at a fraction
# of the full debug information; gold links the large test programs faster.
if [ "$SANITIZER" = thread ]; then
    BUILD=${BUILD_DIR:-build/tsan}
    TIMEOUT=900
    sanitize=(-DCMAKE_CXX_FLAGS="-fsanitize=thread -g1" -DCMAKE_C_FLAGS="-fsanitize=thread -g1"
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread -fuse-ld=gold"
        -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread -fuse-ld=gold")
else
    BUILD=${BUILD_DIR:-build/asan}
    # A CTest test is a whole test suite (cmake/TestSuites.cmake): the longest
    # took 155 s at three jobs on a loaded machine.
    TIMEOUT=600
    sanitize=(-DPLINKORA_SANITIZE=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1
        -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=gold -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=gold)
fi
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPLINKORA_BENCH=OFF \
    -DPLINKORA_WERROR="${PLINKORA_WERROR:-OFF}" "${sanitize[@]}" "${ccache_launcher[@]}" >/dev/null
started=$SECONDS
cmake --build "$BUILD" -j "$JOBS"
built=$SECONDS
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Both stacks of a lock-order inversion; a report fails its test, unless
# tsan-suppressions.txt explains why it does not count.
export TSAN_OPTIONS=${TSAN_OPTIONS:-second_deadlock_stack=1:exitcode=66:suppressions=$PWD/scripts/tsan-suppressions.txt}
ROOT=$PWD
cd "$BUILD"
# What each test took in CI's last measured run (tests/ctest-costs.txt), for a
# build folder that has no times of its own yet (a fresh clone's): ctest then
# starts the long tests first instead of finding them last, with one job
# left for each. A folder that has run the tests keeps ctest's own times.
if [ ! -s Testing/Temporary/CTestCostData.txt ] && [ -f "$ROOT/tests/ctest-costs.txt" ]; then
    mkdir -p Testing/Temporary
    cp "$ROOT/tests/ctest-costs.txt" Testing/Temporary/CTestCostData.txt
fi
status=0
ctest --output-on-failure -j "$JOBS" --timeout "$TIMEOUT" "$@" || status=$?
echo "build: $((built - started)) s, tests: $((SECONDS - built)) s ($JOBS jobs)"
exit $status
