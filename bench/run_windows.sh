#!/usr/bin/env bash
# Runs the window benchmark (vexbench_windows) on the holders benchmark's office
# (200 000 holders, 600 000 cards, 2 000 000 documents in BUILD_DIR/bench-holders-db,
# made by bench/run_holders.sh when it is missing: a few minutes).
#
#   bench/run_windows.sh BUILD_DIR [SAMPLES] [--db-dir DIR] [--database NAME]
#
# SAMPLES defaults to 30. --db-dir and --database name another office's server
# directory and database (a larger one made by the holders benchmark, say).
# The benchmark's user may switch the server's general log there (the floor of
# each window is what the window sent, as the log recorded it). Receipts of the
# cards it issues are written as PDF files into a temporary directory.
#
# Build first: cmake --build BUILD_DIR --target vexbench_windows vexbench_holders vexprint qrcode png2jpg vexupgrade
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: run_windows.sh BUILD_DIR [SAMPLES] [--db-dir DIR] [--database NAME]}" && pwd)
shift
samples=30
if [ $# -gt 0 ] && [[ $1 != --* ]]; then
  samples=$1
  shift
fi
dir="$build/bench-holders-db"
database=vexlot_holders
while [ $# -gt 0 ]; do
  case "$1" in
  --db-dir) dir=$(cd "$2" && pwd) || exit 1; shift 2 ;;
  --database) database=$2; shift 2 ;;
  *) echo "run_windows.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
bin="$build/bench/vexbench_windows"
for f in "$bin" "$build/bin/vexprint" "$build/bin/vexupgrade"; do
  [ -x "$f" ] || { echo "run_windows.sh: $f is missing; build it with: cmake --build $build --target vexbench_windows vexprint qrcode png2jpg vexupgrade" >&2; exit 1; }
done

localdb="$root/scripts/localdb.sh"
if [ ! -d "$dir/data" ]; then
  if [ "$dir" != "$build/bench-holders-db" ]; then
    echo "run_windows.sh: no office in $dir" >&2
    exit 1
  fi
  echo "run_windows.sh: making the office with bench/run_holders.sh (a few minutes)"
  t0=$(date +%s)
  "$root/bench/run_holders.sh" "$build" 1 >/dev/null
  echo "run_windows.sh: the office was made in $(($(date +%s) - t0)) s"
fi

work=$(mktemp -d /tmp/vexlot-windows.XXXXXX)
cleanup() {
  "$localdb" stop "$dir" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
# The server's temporary files stay in its own directory, apart from whatever
# else uses /tmp on the machine.
mkdir -p "$dir/tmp"
port=$("$localdb" start "$dir" auto --tmpdir="$dir/tmp" | tail -1)
"$localdb" sql "$dir" <<'SQL'
GRANT SUPER ON *.* TO 'vexlot'@'127.0.0.1';
GRANT SELECT, DROP ON mysql.general_log TO 'vexlot'@'127.0.0.1';
SQL

. "$root/bench/lib.sh"
program_dir "$work/prog" "$build" "$port" "$database"
# An office made by an earlier build is brought to this schema as an office's would be.
"$build/bin/vexupgrade" --ini "$work/prog/Vexlot.ini" >"$work/upgrade.log" 2>&1 \
  || { cat "$work/upgrade.log" >&2; echo "run_windows.sh: vexupgrade failed" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen VEXPRINT_PDF="$work/receipt.pdf"
"$bin" "$port" "$database" "$samples" "$work/prog"
