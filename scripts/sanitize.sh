#!/usr/bin/env bash
# The native suite under AddressSanitizer and UndefinedBehaviorSanitizer, the thread tests
# under ThreadSanitizer, then every fuzz target for a bounded time. Any finding fails.
#   FUZZ_SECONDS   time per fuzz target (default 60); targets run side by side, one per core
# Findings of the fuzz targets land in build/fuzz-linux/artifacts, their corpora grow in
# build/fuzz-linux/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --sanitize
jobs="$(nproc)"
fuzz_seconds="${FUZZ_SECONDS:-60}"
export CC=clang-14 CXX=clang++-14
# -O1: quick enough to build and to run, and still close to what ships.
build_type=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g"
            -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g")
export UBSAN_OPTIONS=print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1
status=0

echo "== Native tests under ASan and UBSan"
cmake -S . -B build/san-address "${build_type[@]}" -DSANITIZE=ON
cmake --build build/san-address --parallel "$jobs"
# The install check builds an uninstrumented consumer against the libraries: a plain-build check.
ctest --test-dir build/san-address --output-on-failure --parallel "$jobs" --exclude-regex '^install\.' || status=1

echo "== Thread tests under TSan"
cmake -S . -B build/san-thread "${build_type[@]}" -DSANITIZE_THREAD=ON
cmake --build build/san-thread --parallel "$jobs" --target orvlib_core_tests pellix_access_tests
ctest --test-dir build/san-thread --tests-regex '^Threads\.' --output-on-failure --no-tests=error || status=1

echo "== Fuzz targets, ${fuzz_seconds} s each"
fuzz_dir=build/fuzz-linux
cmake -S . -B "$fuzz_dir" "${build_type[@]}" -DSANITIZE=ON -DBUILD_FUZZERS=ON -DBUILD_TESTING=OFF
# Each target: its program, then options and seed folders. The real SPC samples are read
# where they are; their larger files are cut to 64 KiB, which keeps runs quick.
samples=../shared/samples/spc
spc_seeds=""
[ -d "$samples" ] && spc_seeds="$samples"
targets=(
  "container orvlib_container_fuzzer $fuzz_dir/fuzz/seeds/container"
  "factory orvlib_factory_fuzzer fuzz/seeds/factory"
  "round_trip orvlib_round_trip_fuzzer $fuzz_dir/fuzz/seeds/round_trip"
  "spc pellix_spc_fuzzer -max_len=65536 $spc_seeds"
)
programs=()
for target in "${targets[@]}"; do
  read -r _ program _ <<<"$target"
  programs+=("$program")
done
cmake --build "$fuzz_dir" --parallel "$jobs" --target "${programs[@]}" fuzz_seeds

run_fuzzer() {
  local name="$1" program="$2"
  shift 2
  mkdir -p "$fuzz_dir/corpus/$name" "$fuzz_dir/artifacts"
  "$fuzz_dir/bin/$program" -max_total_time="$fuzz_seconds" -rss_limit_mb=1024 -timeout=10 \
    -print_final_stats=1 -dict="fuzz/$name.dict" -artifact_prefix="$fuzz_dir/artifacts/$name-" \
    "$fuzz_dir/corpus/$name" "$@" >"$fuzz_dir/$name.log" 2>&1
}
# The targets write their scratch files to memory where the system has room for them there.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
running=()
for target in "${targets[@]}"; do
  # shellcheck disable=SC2086  # a target, its options and folders, split on purpose
  run_fuzzer $target &
  running+=("$!:${target%% *}")
  if [ ${#running[@]} -ge "$jobs" ]; then
    entry="${running[0]}"
    running=("${running[@]:1}")
    wait "${entry%%:*}" || { status=1; cat "$fuzz_dir/${entry#*:}.log"; }
  fi
done
for entry in "${running[@]}"; do
  wait "${entry%%:*}" || { status=1; cat "$fuzz_dir/${entry#*:}.log"; }
done
for target in "${targets[@]}"; do
  name="${target%% *}"
  runs="$(grep -a -o 'stat::number_of_executed_units: [0-9]*' "$fuzz_dir/$name.log" | tail -n 1 | cut -d' ' -f2)"
  echo "$name: ${runs:-no} runs in ${fuzz_seconds} s"
done

exit $status
