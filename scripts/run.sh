#!/usr/bin/env bash
# Installs what is missing, builds the native libraries and runs the example program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --native
cmake -S . -B build/linux -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build/linux --parallel "$(nproc)" --target describe_descriptors
build/linux/bin/describe_descriptors
