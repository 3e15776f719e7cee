#!/usr/bin/env bash
# Runs the small-screen test on a throw-away X server of one size at each
# scale factor asked for. Usage: small_screens.sh WIDTHxHEIGHT WORK_DIR TEST_PROGRAM SCALE...
set -euo pipefail
size=$1 work_dir=$2 program=$3
shift 3
here=$(dirname "$0")
scales="$*"
exec "$here/with_desktop.sh" "$size" "$work_dir" bash -c '
  status=0
  for scale in '"$scales"'; do
    echo "== $0 at QT_SCALE_FACTOR=$scale"
    QT_SCALE_FACTOR=$scale "$0" --gtest_filter=*/SmallScreen.* || status=1
  done
  exit $status' "$program"
