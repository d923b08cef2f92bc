#!/usr/bin/env bash
# The native suite under AddressSanitizer and UndefinedBehaviorSanitizer, the thread tests
# under ThreadSanitizer, then every fuzz target: each input kept for it (fuzz/corpus, the
# seeds, the real SPC samples) replayed, then a run of FUZZ_RUNS inputs from a fixed seed.
# The same commit gives the same result every time. Any finding fails.
#   FUZZ_RUNS   inputs each target runs after the replay (default: each target's own count,
#               in scripts/fuzz-targets.sh)
#   FUZZ_SEED   the seed of those runs (default 1)
#   JOBS        parallel jobs of the builds, tests and fuzz targets (default: the number of cores)
# Open-ended fuzzing, for finding new faults, is scripts/fuzz.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --sanitize
jobs="${JOBS:-$(nproc)}"
fuzz_seed="${FUZZ_SEED:-1}"
source scripts/fuzz-targets.sh
export TSAN_OPTIONS=halt_on_error=1
status=0

echo "== Native tests under ASan and UBSan"
cmake -S . -B build/san-address "${build_type[@]}" -DSANITIZE=ON -DBUILD_TESTING=ON
cmake --build build/san-address --parallel "$jobs"
# The install check builds an uninstrumented consumer against the libraries: a plain-build check.
ctest --test-dir build/san-address --output-on-failure --parallel "$jobs" --no-tests=error \
      --exclude-regex '^install\.' || status=1

echo "== Thread tests under TSan"
cmake -S . -B build/san-thread "${build_type[@]}" -DSANITIZE_THREAD=ON -DBUILD_TESTING=ON
cmake --build build/san-thread --parallel "$jobs" --target orvlib_core_tests pellix_access_tests
ctest --test-dir build/san-thread --tests-regex '^Threads\.' --output-on-failure --no-tests=error || status=1

build_fuzzers

# Every kept input once, whole: a file named on the command line is run as it is.
replay() {
  local name="$1" program="$2" inputs=()
  mapfile -t inputs < <(fuzz_inputs "$name" | xargs -r -I{} find {} -type f | sort)
  "$fuzz_dir/bin/$program" -rss_limit_mb=1024 -timeout=10 "${inputs[@]}" >"$fuzz_dir/$name.log" 2>&1
}
echo "== Fuzz targets: every kept input"
run_each replay || status=1

# New inputs go to a folder emptied first, so that every run starts from the same corpus.
# No time limit and no reloading: what runs depends on the seed alone.
fixed_run() {
  local name="$1" program="$2" runs="${FUZZ_RUNS:-$3}"
  shift 3
  local scratch="$fuzz_dir/ci-corpus/$name" inputs=()
  rm -rf "$scratch"
  mkdir -p "$scratch" "$fuzz_dir/artifacts"
  mapfile -t inputs < <(fuzz_inputs "$name")
  "$fuzz_dir/bin/$program" -seed="$fuzz_seed" -runs="$runs" -reload=0 -rss_limit_mb=1024 -timeout=10 \
    -print_final_stats=1 -dict="fuzz/$name.dict" -artifact_prefix="$fuzz_dir/artifacts/$name-" \
    "$@" "$scratch" "${inputs[@]}" >"$fuzz_dir/$name.log" 2>&1
}
echo "== Fuzz targets: a fixed number of inputs each, from seed ${fuzz_seed}"
run_each fixed_run || status=1
for target in "${fuzz_targets[@]}"; do
  name="${target%% *}"
  echo "$name: $(executed_units "$name") inputs run"
done

exit $status
