#!/usr/bin/env bash
# Installs what is missing, builds every target (Linux natively; 64-bit and 32-bit Windows
# with mingw-w64, in build/windows and build/windows-x86) and runs every test: natively (the
# Python package's tests among them, in ctest), and under 64-bit and 32-bit Wine for Windows;
# then the sanitizer and fuzzing pass (scripts/sanitize.sh).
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

# windows_suite <build folder> <toolchain file> <what it is>
windows_suite() {
  cmake -S . -B "$1" -DCMAKE_TOOLCHAIN_FILE="$2" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARNINGS_AS_ERRORS=ON -DBUILD_TESTING=ON
  cmake --build "$1" --parallel "$jobs"
  echo "== $3 tests (Wine)"
  ctest --test-dir "$1" --output-on-failure --parallel "$jobs" --no-tests=error || status=1
}
windows_suite build/windows cmake/mingw-w64.cmake "Windows x64"
windows_suite build/windows-x86 cmake/mingw-w64-i686.cmake "Windows x86"

scripts/sanitize.sh || status=1

exit $status
