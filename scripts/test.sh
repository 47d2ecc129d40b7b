#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite.
# REELVANE_CTEST_EXCLUDE: a regular expression of tests this run leaves out (ctest -E).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh "$@"
export QT_QPA_PLATFORM=offscreen
exclude=()
[ -z "${REELVANE_CTEST_EXCLUDE:-}" ] || exclude=(-E "$REELVANE_CTEST_EXCLUDE")
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j "$(nproc)" --timeout 300 "${exclude[@]}"
