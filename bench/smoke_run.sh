#!/bin/sh
# One short round of a bench, as CTest's bench_smoke tests run it: every
# benchmark of the program for the least time Google Benchmark takes, in a
# scratch folder of its own that goes afterwards. A bench that no longer
# starts, reaches its end or reports an error fails the test. Under
# ZORBE_BENCH_SMOKE=1 the benches build small inputs and run benchmarks with
# their own run counts once (bench/bench_smoke.h).
#   bench/smoke_run.sh BENCH_PROGRAM [ARGS...]
set -eu
bench=$1
shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/zorbe_bench_smoke_XXXXXX")
trap 'rm -rf "$dir"' EXIT
cd "$dir"
ZORBE_BENCH_SMOKE=1 "$bench" --benchmark_min_time=0.000001 "$@"
