#!/usr/bin/env bash
# Runs the holder-overview benchmark on a private MariaDB server. The generated
# office is kept between runs: the town (200 000 holders, 600 000 cards,
# 2 000 000 documents) in BUILD_DIR/bench-holders-db, the city (--city:
# 1 000 000 holders, 3 000 000 cards, 9 800 000 documents) in
# BUILD_DIR/bench-holders-city-db; delete the folder to generate anew.
#
#   bench/run_holders.sh [BUILD_DIR] [SAMPLES] [--city]     BUILD_DIR defaults to ./build-dev
#
# The output ends with lines "FIGURE <name> <median ms> <floor median ms>",
# "MEMORY <name> <MB>" and "LOAD after <1 min> <5 min> <15 min>" (the load
# average; "LOAD before" comes first).
# Build it first: cmake --build BUILD_DIR --target vexbench_holders
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
city=
args=()
for a in "$@"; do
  if [ "$a" = --city ]; then city=--city; else args+=("$a"); fi
done
build=$(cd "${args[0]:-$root/build-dev}" && pwd)
samples=${args[1]:-30}
bin="$build/bench/vexbench_holders"
if [ ! -x "$bin" ]; then
  echo "run_holders.sh: $bin is missing; build it with: cmake --build $build --target vexbench_holders" >&2
  exit 1
fi

dir="$build/bench-holders${city:+-city}-db"
trap '"$root/scripts/localdb.sh" stop "$dir" || true' EXIT
# The server's temporary tables (the summaries are built through large ones)
# stay in the folder.
mkdir -p "$dir/tmp"
port=$("$root/scripts/localdb.sh" start "$dir" auto --tmpdir="$dir/tmp" | tail -1)
if ! "$root/scripts/localdb.sh" sql "$dir" -N -e "SHOW DATABASES LIKE 'vexlot_holders'" | grep -q vexlot_holders; then
  "$root/scripts/localdb.sh" load "$dir" vexlot_holders "$root/data/schema.sql"
fi
echo "LOAD before $(cut -d' ' -f1-3 /proc/loadavg)"
"$bin" "$port" vexlot_holders "$samples" $city
echo "LOAD after $(cut -d' ' -f1-3 /proc/loadavg)"
