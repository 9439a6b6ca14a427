#!/usr/bin/env bash
# The main job: install what is needed, build, and measure a programme.
# Until the VST3 module exists this runs the engine's own demonstration on a
# generated programme.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target q5_demo
./build/tools/q5_demo "$@"
