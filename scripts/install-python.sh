#!/usr/bin/env bash
# Installs the Python package (the modules orvlib and pellix, each with its library beside
# it) for Debian's Python: the Debian packages it needs when any is missing (numpy, and
# matplotlib for the example), the two libraries built as scripts/run.sh builds them, then
# the package installed into the folder that /usr/bin/python3 searches under PREFIX. After it,
# `python3 -c "import orvlib, pellix"` works from any folder.
#   PREFIX   where to install (default: ~/.local, whose package folder is the user's own)
#   JOBS     parallel jobs of the build (default: the number of cores)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --python
cmake -S . -B build/run-linux -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build/run-linux --parallel "${JOBS:-$(nproc)}" --target orvlib pellix orvlib_bulk
cmake --install build/run-linux --component python --prefix "${PREFIX:-$HOME/.local}"
