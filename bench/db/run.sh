#!/usr/bin/env bash
# Builds the database benchmark in Release (build-bench/) and runs it; extra arguments go to
# the benchmark (e.g. --benchmark_filter=List).
set -eu
cd "$(dirname "$0")/../.."
scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDELOOM_BUILD_BENCH=ON \
  -DTIDELOOM_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench --target tideloom_bench_db -j"$(nproc)"
exec build-bench/bench/db/tideloom_bench_db "$@"
