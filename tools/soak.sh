#!/usr/bin/env bash
# The soak run, not in CI: the game on the sample data, headless, with its front end left idle and then
# the sample flight started again and again, printing the allocator's pool counters and the resident
# memory every minute. Both must stay flat.
#   tools/soak.sh [front-end minutes [flight minutes]]   (default 30 and 30; "1 1" for a short try)
# Runs in the build folder $CORVANE_BUILD (default build), which must hold the built integration tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${CORVANE_BUILD:-build}
tests="$build/tests/integration/corvane_integration_tests"
if [ ! -x "$tests" ]; then
    echo "soak: $tests is missing; build first (tools/setup.sh test)" >&2
    exit 2
fi
export CORVANE_SOAK_MINUTES="${1:-30},${2:-30}"
export ASAN_OPTIONS=detect_leaks=0
exec "$tests" --gtest_also_run_disabled_tests --gtest_filter='Soak.*'
