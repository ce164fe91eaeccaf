# Shell helpers of the benchmark scripts; sourced, not run.

# figure NAME MEDIAN_MS [FLOOR_MS|-] [TARGET|-] [MET yes|no|-]
# The line that bench/run_all.sh collects from every benchmark, in the format
# bench/Figures.h defines for the programs: tab-separated fields.
figure() {
  printf 'FIGURE\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "${3:--}" "${4:--}" "${5:--}"
}

# program_dir DIR BUILD PORT DATABASE
# A program directory as an office has it, for the print helper: vexprint and
# the tools it starts, the templates, Vexlot.ini naming the server and an
# eet.ini with a receipt printer.
program_dir() {
  local dir=$1 build=$2 port=$3 database=$4 root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  mkdir -p "$dir/fr3"
  cp "$build/bin/vexprint" "$build/bin/qrcode" "$build/bin/png2jpg" "$dir/"
  cp "$root"/fr3/*.fr3 "$dir/fr3/"
  printf '[LogON]\r\nIP=127.0.0.1\r\nSQLport=%s\r\nDatabase=%s\r\n' "$port" "$database" >"$dir/Vexlot.ini"
  printf '[Uctenka]\r\nTiskarna=Pokladna\r\nZahlavi1=Správa parkování\r\n' >"$dir/eet.ini"
}
