#!/usr/bin/env bash
# Builds the benchmarks and prints the performance table: every pass and walk against
# its floor, time per unit at each size, peak resident size of each instance.
# BENCH_MIN_TIME (seconds, default 0.2) sets how long each instance runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target bench_passes bench_analysis bench_builder bench_decompiler \
  bench_classes bench_rtti bench_loader bench_kernel bench_views bench_struct_members >/dev/null
python3 "$root/scripts/bench_report.py" "$build/bench"
