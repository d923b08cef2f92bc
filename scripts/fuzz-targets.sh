# The clang build, the fuzz targets and their build, shared by scripts/sanitize.sh (replay
# and fixed-seed runs) and scripts/fuzz.sh (open-ended runs). Sourced from the project root.
# Every sanitizer and fuzz build is clang's, at -O1: quick enough to build and to run, and
# still close to what ships.
export CC=clang-14 CXX=clang++-14
build_type=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g"
            -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g")
fuzz_dir=build/fuzz-linux
samples=../shared/samples/spc

# Each target: its name, its program, the inputs a fixed-seed run of CI tries (about a minute
# of one core each), then the options it always takes. Its dictionary is fuzz/NAME.dict; its
# inputs kept in the tree (past findings among them) are in fuzz/corpus/NAME.
fuzz_targets=(
  "container orvlib_container_fuzzer 400000"
  "factory orvlib_factory_fuzzer 300000"
  "round_trip orvlib_round_trip_fuzzer 30000"
  "journal orvlib_journal_fuzzer 300000"
  "spc pellix_spc_fuzzer 12000 -max_len=65536"
)

# The folders of inputs a target starts from: those kept in the tree, then the seeds (kept,
# made at build time, or the real SPC samples where they are).
fuzz_inputs() {
  local name="$1" folders=("fuzz/corpus/$1") folder
  case "$name" in
    container | round_trip | journal) folders+=("$fuzz_dir/fuzz/seeds/$name") ;;
    factory) folders+=("fuzz/seeds/factory") ;;
    spc) folders+=("$samples") ;;
  esac
  for folder in "${folders[@]}"; do
    if [ -d "$folder" ]; then echo "$folder"; fi
  done
}

build_fuzzers() {
  local programs=() name program
  for target in "${fuzz_targets[@]}"; do
    read -r name program _ <<<"$target"
    programs+=("$program")
  done
  cmake -S . -B "$fuzz_dir" "${build_type[@]}" -DSANITIZE=ON -DBUILD_FUZZERS=ON -DBUILD_TESTING=OFF
  cmake --build "$fuzz_dir" --parallel "$jobs" --target "${programs[@]}" fuzz_seeds
}

# Runs a command per target side by side, one per core; prints the log of each that fails.
# run_each FUNCTION: FUNCTION is called with a target's fields and writes $fuzz_dir/NAME.log.
run_each() {
  local run="$1" failed=0 running=() entry
  for target in "${fuzz_targets[@]}"; do
    # shellcheck disable=SC2086  # a target's fields, split on purpose
    "$run" $target &
    running+=("$!:${target%% *}")
    if [ ${#running[@]} -ge "$jobs" ]; then
      entry="${running[0]}"
      running=("${running[@]:1}")
      wait "${entry%%:*}" || { failed=1; cat "$fuzz_dir/${entry#*:}.log"; }
    fi
  done
  for entry in "${running[@]}"; do
    wait "${entry%%:*}" || { failed=1; cat "$fuzz_dir/${entry#*:}.log"; }
  done
  return $failed
}

# The number of inputs a finished run executed, from its log.
executed_units() {
  grep -a -o 'stat::number_of_executed_units: [0-9]*' "$fuzz_dir/$1.log" | tail -n 1 | cut -d' ' -f2
}

# The targets write their scratch files to memory where the system has room for them there.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
export UBSAN_OPTIONS=print_stacktrace=1
