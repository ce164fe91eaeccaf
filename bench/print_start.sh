#!/usr/bin/env bash
# Start-to-PDF benchmark of the print helper: from process start to a prepared
# receipt written as a PDF (offscreen, direct print into a PDF file), beside a
# bare start of the same binary that exits at once ("--version") as the floor.
#
#   bench/print_start.sh [BUILD_DIR] [RUNS]      BUILD_DIR defaults to ./build-dev
#
# Build first: cmake --build BUILD_DIR --target vexprint
# It starts a private MariaDB server in a temporary directory, loads the schema
# and one cash document with its fiscal row, and prints the median, minimum and
# maximum wall time of each command in milliseconds. With KEEP=1 the program
# directory and the server stay for other timing tools; it prints their paths.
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

prog="$work/prog"
mkdir -p "$prog/fr3"
cp "$bin/vexprint" "$bin/qrcode" "$bin/png2jpg" "$prog/"
cp "$root"/fr3/*.fr3 "$prog/fr3/"
printf '[LogON]\r\nIP=127.0.0.1\r\nSQLport=%s\r\nDatabase=vexlot_bench\r\n' "$port" > "$prog/Vexlot.ini"
printf '[Uctenka]\r\nTiskarna=Pokladna\r\nZahlavi1=Správa parkování\r\n' > "$prog/eet.ini"

export QT_QPA_PLATFORM=offscreen VEXPRINT_PDF="$work/receipt.pdf"
median() { sort -n | awk '{a[NR]=$1} END {printf "median %.1f ms  min %.1f  max %.1f  (%d runs)\n", a[int((NR+1)/2)], a[1], a[NR], NR}'; }
timeit() {
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s%N)
    echo $(( (t1 - t0) / 1000 )) | awk '{print $1/1000}'
  done | median
}
"$prog/vexprint" /UCTE 1180611006 "" "" 1 2>/dev/null
pdftotext "$work/receipt.pdf" - | grep -q 1180611006 || { echo "print_start.sh: no receipt printed" >&2; exit 1; }
echo "bare start (--version): $(timeit "$prog/vexprint" --version)"
echo "receipt to PDF:         $(timeit "$prog/vexprint" /UCTE 1180611006 "" "" 1)"
if [ "${KEEP:-0}" = 1 ]; then
  echo "program directory: $prog"
  echo "PDF: $work/receipt.pdf   stop the server with: scripts/localdb.sh stop $work/db"
fi
