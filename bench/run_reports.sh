#!/usr/bin/env bash
# Runs the reports benchmark on a private MariaDB server. The generated data
# (2 000 000 documents, a few minutes to make) stays in BUILD_DIR/bench-reports-db
# for the next run; delete that directory to start afresh.
#
#   bench/run_reports.sh [BUILD_DIR] [SAMPLES]     BUILD_DIR defaults to ./build
#
# Build the benchmark first: cmake --build BUILD_DIR --target vexbench_reports
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
samples=${2:-20}
bin="$build/bench/vexbench_reports"
if [ ! -x "$bin" ]; then
  echo "run_reports.sh: $bin is missing; build it with: cmake --build $build --target vexbench_reports" >&2
  exit 1
fi

dir="$build/bench-reports-db"
fresh=0
[ -d "$dir" ] || fresh=1
trap '"$root/scripts/localdb.sh" stop "$dir" || true' EXIT
# The server's temporary files stay in its own directory, apart from whatever
# else uses /tmp on the machine.
mkdir -p "$dir/tmp"
port=$("$root/scripts/localdb.sh" start "$dir" auto --tmpdir="$dir/tmp" | tail -1)
if [ $fresh = 1 ]; then
  "$root/scripts/localdb.sh" load "$dir" vexlot_bench "$root/data/schema.sql"
fi
# A server that holds ten years of an office gets a buffer pool that holds them (1 GB).
"$root/scripts/localdb.sh" sql "$dir" -e "SET GLOBAL innodb_buffer_pool_size=1073741824"
# Data made by an earlier build is brought to this schema as an office's would be
# (the revenue summary: added and filled from the documents, or checked).
printf '[LogON]\r\nIP = 127.0.0.1\r\nSQLport=%s\r\nDatabase="vexlot_bench"\r\n' "$port" >"$dir/Vexlot.ini"
"$build/bin/vexupgrade" --ini "$dir/Vexlot.ini"
"$bin" "$port" vexlot_bench "$samples"
