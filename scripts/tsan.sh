#!/usr/bin/env bash
# Builds everything under ThreadSanitizer (its own tree, build/tsan) and runs
# all tests; a test in which the sanitizer reports a data race or a
# lock-order inversion fails. Not part of CI: the run takes several times as
# long as scripts/test.sh. Extra arguments go to ctest (for example: -L store).
exec env SANITIZER=thread bash "$(dirname "$0")/test.sh" "$@"
