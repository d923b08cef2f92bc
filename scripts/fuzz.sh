#!/usr/bin/env bash
# Open-ended fuzzing, for finding new faults: every fuzz target (or those named) for
# FUZZ_SECONDS from a seed of the clock, side by side, one per core. Corpora grow in
# build/fuzz-linux/corpus; findings land in build/fuzz-linux/artifacts. A finding becomes a
# kept input: its file goes to fuzz/corpus/TARGET with the fix, and CI replays it from then on.
#   FUZZ_SECONDS   time per target (default 60)
#   JOBS           targets run side by side (default: the number of cores)
#   scripts/fuzz.sh [TARGET...]    targets: container factory round_trip journal spc
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --sanitize
jobs="${JOBS:-$(nproc)}"
fuzz_seconds="${FUZZ_SECONDS:-60}"
source scripts/fuzz-targets.sh
if [ $# -gt 0 ]; then
  chosen=()
  for target in "${fuzz_targets[@]}"; do
    for wanted in "$@"; do [ "${target%% *}" = "$wanted" ] && chosen+=("$target"); done
  done
  [ ${#chosen[@]} -gt 0 ] || { echo "fuzz.sh: no such target: $*" >&2; exit 2; }
  fuzz_targets=("${chosen[@]}")
fi
build_fuzzers

open_run() {
  local name="$1" program="$2"
  shift 3
  local inputs=()
  mkdir -p "$fuzz_dir/corpus/$name" "$fuzz_dir/artifacts"
  mapfile -t inputs < <(fuzz_inputs "$name")
  "$fuzz_dir/bin/$program" -max_total_time="$fuzz_seconds" -rss_limit_mb=1024 -timeout=10 \
    -print_final_stats=1 -dict="fuzz/$name.dict" -artifact_prefix="$fuzz_dir/artifacts/$name-" \
    "$@" "$fuzz_dir/corpus/$name" "${inputs[@]}" >"$fuzz_dir/$name.log" 2>&1
}
status=0
run_each open_run || status=1
for target in "${fuzz_targets[@]}"; do
  name="${target%% *}"
  echo "$name: $(executed_units "$name") inputs in ${fuzz_seconds} s"
done
exit $status
