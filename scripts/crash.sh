#!/usr/bin/env bash
# The long crash run, for finding what CI's bounded one does not: the simulated disk over
# many random sessions per record layout, then real writer processes killed at random
# moments of many random sessions, both from a seed of the clock unless one is given.
#   CRASH_SEQUENCES   simulated sessions per layout (default 5000)
#   CRASH_TRIALS      killed writer runs per layout (default 2000)
#   CRASH_SEED        the first seed (default: from the clock, printed)
#   JOBS              parallel jobs of the build (default: the number of cores)
# A failure prints its seed and the command that repeats it alone.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --native
jobs="${JOBS:-$(nproc)}"
seed="${CRASH_SEED:-$(date +%s)}"
echo "crash.sh: seed $seed"
cmake -S . -B build/linux -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
cmake --build build/linux --parallel "$jobs" \
  --target orvlib_crash_simulation_tests orvlib_crash_tests orvlib_crash_writer
status=0
ORVLIB_CRASH_SEQUENCES="${CRASH_SEQUENCES:-5000}" ORVLIB_CRASH_SEED="$seed" \
  build/linux/bin/orvlib_crash_simulation_tests --gtest_filter='Layouts/*' || status=1
ORVLIB_CRASH_TRIALS="${CRASH_TRIALS:-2000}" ORVLIB_CRASH_SEED="$seed" \
  build/linux/bin/orvlib_crash_tests || status=1
exit $status
