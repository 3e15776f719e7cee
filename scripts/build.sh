#!/usr/bin/env bash
# Configures (once) and builds the whole tree. Usage: scripts/build.sh
# [BUILD_DIR [CMAKE_ARGUMENTS...]]; the default folder is build/, and the
# arguments apply to the first configuration of the folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift $(($# > 0 ? 1 : 0))
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja "$@"
cmake --build "$build" --parallel "$(nproc)"
