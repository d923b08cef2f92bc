#!/usr/bin/env bash
# Installs what is missing, builds both targets (Linux natively, Windows with mingw-w64) and
# runs every test: natively (the Python package's tests among them, in ctest), and under Wine
# for Windows; then the sanitizer and fuzzing pass (scripts/sanitize.sh).
#   JOBS   parallel jobs of the build and the tests (default: the number of cores)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs="${JOBS:-$(nproc)}"
status=0

cmake -S . -B build/linux -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARNINGS_AS_ERRORS=ON -DBUILD_TESTING=ON
cmake --build build/linux --parallel "$jobs"
echo "== Linux tests"
ctest --test-dir build/linux --output-on-failure --parallel "$jobs" --no-tests=error || status=1

cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARNINGS_AS_ERRORS=ON -DBUILD_TESTING=ON
cmake --build build/windows --parallel "$jobs"
echo "== Windows tests (Wine)"
ctest --test-dir build/windows --output-on-failure --parallel "$jobs" --no-tests=error || status=1

scripts/sanitize.sh || status=1

exit $status
