#!/usr/bin/env bash
# Start-to-PDF benchmark of the print helper: from process start to a prepared
# receipt written as a PDF (offscreen, direct print into a PDF file), beside a
# bare start of the same binary that exits at once ("--version") as the floor.
#
#   bench/print_start.sh [BUILD_DIR] [RUNS]      BUILD_DIR defaults to ./build-dev
#
# Build first: cmake --build BUILD_DIR --target vexprint qrcode png2jpg
# It starts a private MariaDB server in a temporary directory, loads the schema
# and one cash document with its fiscal row, makes a program directory and runs
# the two commands in turn (receipt, bare start, bare start, receipt, ...) after
# three warm-up runs of each. It prints the table of bench/README.md: the wall
# time of each run (from just before to just after it, /usr/bin/time
# included), the processor time (user + system, in steps of 10 ms) and the peak
# resident memory of each run (the median of the runs), then the median of the
# paired ratios receipt / bare start. With KEEP=1 the program directory and the
# server stay for other timing tools; it prints their paths.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-dev}
runs=${2:-30}
bin="$build/bin"
[ -x "$bin/vexprint" ] || { echo "print_start.sh: $bin/vexprint is missing" >&2; exit 1; }

work=$(mktemp -d /tmp/vexprint-bench.XXXXXX)
cleanup() {
  "$root/scripts/localdb.sh" stop "$work/db" >/dev/null 2>&1 || true
  rm -rf "$work"
}
[ "${KEEP:-0}" = 1 ] || trap cleanup EXIT

port=$("$root/scripts/localdb.sh" start "$work/db" auto | tail -1)
"$root/scripts/localdb.sh" load "$work/db" vexlot_bench "$root/data/schema.sql" >/dev/null
"$root/scripts/localdb.sh" sql "$work/db" vexlot_bench <<'SQL'
INSERT INTO platby (CISLODOKLA, POHYB, DATUM, TYP_PLATBY, CENA, ZAKLAD, DPH, DAN, POZNAMKA) VALUES
  ('1180611006', 'P', '2018-06-11 09:05:07', 'H', 1200, 991.74, 208.26, 21, 'úhrada karty 10001');
INSERT INTO eet (uctenka_cislo, idkasa, idprovoz, fik, bkp, pkp) VALUES
  ('1180611006', 'K01', '11', 'b3a09b52-7c87-4014-a496-4c7a53cf9125-ff', '01234567-89abcdef', 'PKP');
SQL

. "$root/bench/lib.sh"
prog="$work/prog"
program_dir "$prog" "$build" "$port" vexlot_bench

export QT_QPA_PLATFORM=offscreen VEXPRINT_PDF="$work/receipt.pdf"
# One run: "wall_ms cpu_ms peak_kb".
measure() {
  local t0 t1 u s m
  t0=$(date +%s%N)
  /usr/bin/time -f '%U %S %M' -o "$work/time" "$@" >/dev/null 2>&1
  t1=$(date +%s%N)
  read -r u s m <"$work/time"
  awk -v w=$((t1 - t0)) -v u="$u" -v s="$s" -v m="$m" 'BEGIN { printf "%.1f %.0f %d\n", w / 1e6, (u + s) * 1000, m }'
}
receipt=("$prog/vexprint" /UCTE 1180611006 "" "" 1)
bare=("$prog/vexprint" --version)
"${receipt[@]}" 2>/dev/null
pdftotext "$work/receipt.pdf" - | grep -q 1180611006 || { echo "print_start.sh: no receipt printed" >&2; exit 1; }
for _ in 1 2 3; do
  measure "${receipt[@]}" >/dev/null
  measure "${bare[@]}" >/dev/null
done
: >"$work/receipt.txt"
: >"$work/bare.txt"
for i in $(seq "$runs"); do
  if [ $((i % 2)) = 1 ]; then
    measure "${receipt[@]}" >>"$work/receipt.txt"
    measure "${bare[@]}" >>"$work/bare.txt"
  else
    measure "${bare[@]}" >>"$work/bare.txt"
    measure "${receipt[@]}" >>"$work/receipt.txt"
  fi
done

# column N of FILE: its median, minimum, maximum
stats() { cut -d' ' -f"$2" "$1" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)], a[1], a[NR] }'; }
row() { # LABEL FILE
  local wm wmin wmax cm mm
  read -r wm wmin wmax < <(stats "$2" 1)
  read -r cm _ _ < <(stats "$2" 2)
  read -r mm _ _ < <(stats "$2" 3)
  printf '| %s | %.0f ms | %.0f ms | %.0f ms | %.0f ms | %.1f MiB |\n' "$1" "$wm" "$wmin" "$wmax" "$cm" "$(echo "$mm" | awk '{ print $1 / 1024 }')"
}
echo "$runs runs each after 3 warm-up runs, started in turn; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| command | wall median | wall min | wall max | cpu median | peak memory |"
echo "|---|---|---|---|---|---|"
row "receipt to PDF" "$work/receipt.txt"
row "bare start (\`--version\`)" "$work/bare.txt"
ratio() { paste -d' ' "$work/receipt.txt" "$work/bare.txt" | awk -v c="$1" '{ if ($(c + 3) > 0) print $c / $(c + 3) }' | sort -n | awk '{ a[NR] = $1 } END { printf "%.1f", NR ? a[int((NR + 1) / 2)] : 0 }'; }
echo
echo "Paired ratio receipt / bare start: wall median $(ratio 1), cpu median $(ratio 2)."
read -r receiptMs _ _ < <(stats "$work/receipt.txt" 1)
read -r bareMs _ _ < <(stats "$work/bare.txt" 1)
echo
figure print.receipt_to_pdf "$receiptMs" "$bareMs" "< 400 ms" "$(awk -v m="$receiptMs" 'BEGIN { print (m < 400) ? "yes" : "no" }')"
if [ "${KEEP:-0}" = 1 ]; then
  echo "program directory: $prog"
  echo "PDF: $work/receipt.pdf   stop the server with: scripts/localdb.sh stop $work/db"
fi
