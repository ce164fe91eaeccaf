#!/usr/bin/env bash
# Runs the holder-overview benchmark on a private MariaDB server. The generated
# office (200 000 holders, 600 000 cards, 2 000 000 documents) is kept in
# BUILD_DIR/bench-holders-db between runs; delete that folder to generate anew.
#
#   bench/run_holders.sh [BUILD_DIR] [SAMPLES]     BUILD_DIR defaults to ./build-dev
#
# Build it first: cmake --build BUILD_DIR --target vexbench_holders
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-dev}" && pwd)
samples=${2:-30}
bin="$build/bench/vexbench_holders"
if [ ! -x "$bin" ]; then
  echo "run_holders.sh: $bin is missing; build it with: cmake --build $build --target vexbench_holders" >&2
  exit 1
fi

dir="$build/bench-holders-db"
trap '"$root/scripts/localdb.sh" stop "$dir" || true' EXIT
port=$("$root/scripts/localdb.sh" start "$dir" auto | tail -1)
if ! "$root/scripts/localdb.sh" sql "$dir" -N -e "SHOW DATABASES LIKE 'vexlot_holders'" | grep -q vexlot_holders; then
  "$root/scripts/localdb.sh" load "$dir" vexlot_holders "$root/data/schema.sql"
fi
"$bin" "$port" vexlot_holders "$samples"
