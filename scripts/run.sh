#!/usr/bin/env bash
# Builds the application (release) and runs it in this terminal.
# Arguments go to the application (for example a script file of commands).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/compiler-cache.sh
BUILD=${BUILD_DIR:-build/release}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLINKORA_TESTS=OFF -DPLINKORA_BENCH=OFF \
    "${ccache_launcher[@]}" >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target plinkora
exec "$BUILD/plinkora" "$@"
