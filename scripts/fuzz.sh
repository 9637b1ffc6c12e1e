#!/usr/bin/env bash
# Builds the libFuzzer targets with Clang and the sanitizers, then runs each for SECONDS
# (default 60) on its corpus: what earlier runs found (BUILD_DIR/fuzz-corpus/NAME, kept between
# runs) and the seeds (regenerated each time by fuzz/make_seeds.sh).
#   scripts/fuzz.sh [SECONDS] [TARGET...]      TARGET: fuzz_qdb, ...; default every target
# FUZZ_OPTIONS go to every fuzzer, for instance "-jobs=4 -workers=4" to run four at once.
# Fails when a target fails: its input is kept as BUILD_DIR/fuzz-artifacts/TARGET-crash-...,
# and `BUILD_DIR/fuzz/TARGET FILE` plays it again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-fuzz}
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  # Every target the build lists, one quillon_fuzzer([DIR/]NAME ...) line each.
  mapfile -t targets < <(sed -n 's/^quillon_fuzzer(\([a-z_/]*\).*/\1/p' "$root/fuzz/CMakeLists.txt" |
    sed 's|.*/||')
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUILLON_FUZZ=ON -DQUILLON_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target "${targets[@]}"

seeds=$build/fuzz-seeds
rm -rf "$seeds"
"$root/fuzz/make_seeds.sh" "$seeds"
mkdir -p "$build/fuzz-artifacts"
failed=()
for target in "${targets[@]}"; do
  corpus=$build/fuzz-corpus/$target
  mkdir -p "$corpus" "$seeds/${target#fuzz_}"
  echo "== $target for ${seconds}s"
  # An input that runs over 30 s is a hang and fails the target. Output of the code under test
  # is thrown away (-close_fd_mask); the fuzzer's own report
  # and the sanitizers' still come through.
  # shellcheck disable=SC2086
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=30 -close_fd_mask=3 -print_final_stats=1 \
      -artifact_prefix="$build/fuzz-artifacts/$target-" ${FUZZ_OPTIONS:-} \
      "$corpus" "$seeds/${target#fuzz_}"; then
    failed+=("$target")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $build/fuzz-artifacts)" >&2
  exit 1
fi
