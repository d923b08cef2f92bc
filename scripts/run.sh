#!/usr/bin/env bash
# Installs what is missing, builds the native libraries and orvtool, then imports SPC files
# into a container, verifies it and plots one spectrum. The files are those given on the
# command line, or else the series of 1340-point spectra (ebro*.spc) among the public
# samples in ../shared/samples/spc: a container holds spectra of one length.
#   JOBS   parallel jobs of the build and the tests (default: the number of cores)
set -euo pipefail
files=()
for file in "$@"; do files+=("$(realpath "$file")"); done
cd "$(dirname "$0")/.."
if [ ${#files[@]} -eq 0 ]; then
  shopt -s nullglob
  files=(../shared/samples/spc/ebro*.spc)
  if [ ${#files[@]} -eq 0 ]; then
    echo "run.sh: no sample spectra in ../shared/samples/spc; name SPC files on the command line" >&2
    exit 2
  fi
fi
scripts/install-deps.sh --native
# A build folder of its own: the test command's build/linux keeps its own options.
cmake -S . -B build/run-linux -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build/run-linux --parallel "${JOBS:-$(nproc)}" --target orvtool
tool=build/run-linux/bin/orvtool
mkdir -p build/run
"$tool" import build/run/spectra.orv "${files[@]}"
"$tool" verify build/run/spectra.orv
"$tool" plot build/run/spectra.orv build/run/spectrum.svg --subfile 0
echo "The plot of the first spectrum is in $(pwd)/build/run/spectrum.svg"
