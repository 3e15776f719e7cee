#!/usr/bin/env bash
# Configures (once) and builds the tree, or only the named targets. Usage:
# scripts/build.sh [--target NAME]... [BUILD_DIR [CMAKE_ARGUMENTS...]]; the
# default folder is build/, and the arguments apply to the first configuration
# of the folder.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=()
while [ "${1:-}" = "--target" ]; do
  targets+=(--target "$2")
  shift 2
done
build=${1:-build}
shift $(($# > 0 ? 1 : 0))
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja "$@"
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
