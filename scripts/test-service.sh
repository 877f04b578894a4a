#!/usr/bin/env bash
# Builds the local test service and the terminal application, then starts
# the service in this terminal until it is stopped (Ctrl-C). Arguments go to
# the service (--authority FILE, --account EMAIL PASSWORD ...), read from the
# folder the script is started in. The build folder is build/test-service
# (release, with the test support the service is made of) unless BUILD_DIR
# names another; a folder configured already (build/asan after
# ./scripts/test.sh) is built as it is configured. The application to start
# against the service is the build folder's plinkora.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
bash "$ROOT/scripts/setup.sh"
source "$ROOT/scripts/compiler-cache.sh"
BUILD=${BUILD_DIR:-build/test-service}
case $BUILD in
  /*) ;;
  *) BUILD=$ROOT/$BUILD ;;
esac
JOBS=${JOBS:-$(nproc)}
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLINKORA_TESTS=ON -DPLINKORA_BENCH=OFF \
    "${ccache_launcher[@]}" >/dev/null
fi
cmake --build "$BUILD" -j "$JOBS" --target plinkora_test_service plinkora >&2
echo "application: $BUILD/plinkora"
exec "$BUILD/plinkora_test_service" "$@"
