#!/usr/bin/env bash
# Runs the reminders benchmark on a private MariaDB server (a fresh database
# each time, in BUILD_DIR/bench-reminders-db) with a local SMTP server.
#
#   bench/run_reminders.sh [BUILD_DIR]     BUILD_DIR defaults to ./build
#
# Build the benchmark first: cmake --build BUILD_DIR --target vexbench_reminders
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
bin="$build/bench/vexbench_reminders"
if [ ! -x "$bin" ]; then
  echo "run_reminders.sh: $bin is missing; build it with: cmake --build $build --target vexbench_reminders" >&2
  exit 1
fi

dir="$build/bench-reminders-db"
trap '"$root/scripts/localdb.sh" stop "$dir" || true' EXIT
port=$("$root/scripts/localdb.sh" start "$dir" auto | tail -1)
"$root/scripts/localdb.sh" sql "$dir" -e "DROP DATABASE IF EXISTS vexlot_bench_reminders"
"$root/scripts/localdb.sh" load "$dir" vexlot_bench_reminders "$root/data/schema.sql"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
"$bin" "$port" vexlot_bench_reminders
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
