#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang, the whole tree instrumented with
# AddressSanitizer and UndefinedBehaviorSanitizer and asserts on, in build-fuzz/, and runs
# each for SECONDS (default 60) from its seed corpus in fuzz/corpus/. New
# inputs go to build-fuzz/corpus/, a failing input to build-fuzz/findings/.
# Usage: fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz
harnesses=(dispatcher packet selection session)

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz/run.sh: clang++ não encontrado (instale clang e libclang-rt-14-dev)" >&2
  exit 2
fi
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
# Asserts stay on (no -DNDEBUG): the harnesses check the code's own invariants too.
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DENABLE_FUZZING=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $sanitizers -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" -DCMAKE_SHARED_LINKER_FLAGS="$sanitizers" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target "${harnesses[@]/#/fuzz_}"

export QT_QPA_PLATFORM=offscreen TZ=America/Sao_Paulo LANG=C.UTF-8 LC_ALL=C.UTF-8
pids=()
for h in "${harnesses[@]}"; do
  mkdir -p "$build/corpus/$h" "$build/findings/$h"
  "$build/bin/fuzz_$h" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$h/" "$build/corpus/$h" "fuzz/corpus/$h" >"$build/fuzz_$h.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!harnesses[@]}"; do
  h=${harnesses[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz_$h.log")
    echo "fuzz_$h: ${runs:-?} execuções em ${seconds} s, sem falhas"
  else
    failed=1
    echo "fuzz_$h: FALHOU; entrada em $build/findings/$h/, registro em $build/fuzz_$h.log" >&2
    tail -n 40 "$build/fuzz_$h.log" >&2
  fi
done
exit "$failed"
