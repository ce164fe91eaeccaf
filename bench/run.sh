#!/usr/bin/env bash
# Runs a benchmark (the ledger's unless named) on a private MariaDB server of its own, started for
# the run in a temporary directory and stopped afterwards.
#
#   bench/run.sh [BUILD_DIR] [SAMPLES] [NAME]     BUILD_DIR defaults to ./build,
#                                                 NAME to ledger (or: cards, passwords)
#
# Build the benchmark first: cmake --build BUILD_DIR --target vexbench_NAME
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
samples=${2:-300}
name=${3:-ledger}
bin="$build/bench/vexbench_$name"
if [ ! -x "$bin" ]; then
  echo "run.sh: $bin is missing; build it with: cmake --build $build --target vexbench_$name" >&2
  exit 1
fi

dir=$(mktemp -d /tmp/vexlot-bench.XXXXXX)
cleanup() {
  "$root/scripts/localdb.sh" stop "$dir" || true
  rm -rf "$dir"
}
trap cleanup EXIT

port=$("$root/scripts/localdb.sh" start "$dir" auto | tail -1)
"$root/scripts/localdb.sh" load "$dir" vexlot_bench "$root/data/schema.sql"
"$bin" "$port" vexlot_bench "$samples"
