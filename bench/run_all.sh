#!/usr/bin/env bash
# Every benchmark in one command: builds them, runs each script in turn, collects
# the FIGURE lines they print (bench/Figures.h, bench/lib.sh) and prints one
# table (figure, median, floor, ratio, target, met), which it also writes into
# bench/README.md under "## All figures" (that section replaced, the rest kept),
# with the date, the machine and the load average before and after.
#
#   bench/run_all.sh BUILD_DIR [--quick] [--only NAMES] [--no-build] [--no-readme]
#
# NAMES, comma-separated, of: ledger, cards, holders, reports, print, office,
# windows, passwords, reminders (all by default, in this order; run in the
# order named). --quick takes fewer samples and 10 s
# office scenarios instead of 30 s. Each benchmark's whole output is kept in
# BUILD_DIR/bench-logs/NAME.log. The holders' office (BUILD_DIR/bench-holders-db)
# is made on the first run, which then takes a few minutes longer.
#
# Configure BUILD_DIR without sanitizers, for example:
#   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXLOT_TESTS=ON -DVEXLOT_BENCH=ON
# (the holders benchmark needs VEXLOT_TESTS=ON). Exit code: 0 when every
# benchmark ran and every figure with a target met it.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: run_all.sh BUILD_DIR [--quick] [--only NAMES] [--no-build] [--no-readme]"
build=$(cd "${1:?$usage}" && pwd) || exit 2
shift
all=ledger,cards,holders,reports,print,office,windows,passwords,reminders
only=$all
quick=0
make=1
readme=1
while [ $# -gt 0 ]; do
  case "$1" in
  --quick) quick=1; shift ;;
  --only) only=$2; shift 2 ;;
  --no-build) make=0; shift ;;
  --no-readme) readme=0; shift ;;
  *) echo "$usage" >&2; exit 2 ;;
  esac
done
for n in ${only//,/ }; do
  [[ ",$all," == *",$n,"* ]] || { echo "run_all.sh: unknown benchmark $n (of $all)" >&2; exit 2; }
done
wants() { [[ ",$only," == *",$1,"* ]]; }

if [ "$make" = 1 ]; then
  targets=(vexprint qrcode png2jpg vexupgrade)
  wants ledger && targets+=(vexbench_ledger)
  wants cards && targets+=(vexbench_cards)
  wants holders && targets+=(vexbench_holders)
  wants reports && targets+=(vexbench_reports)
  wants office && targets+=(vexbench_office)
  wants windows && targets+=(vexbench_windows vexbench_holders)
  wants passwords && targets+=(vexbench_passwords)
  wants reminders && targets+=(vexbench_reminders)
  cmake --build "$build" -j2 --target "${targets[@]}" >"$build/bench-build.log" 2>&1 \
    || { echo "run_all.sh: the build failed, see $build/bench-build.log" >&2; tail -20 "$build/bench-build.log" >&2; exit 1; }
fi

if [ "$quick" = 1 ]; then
  n_ledger=50 n_cards=50 n_holders=10 n_reports=5 n_print=10 n_windows=10 n_passwords=5 office_seconds=10
else
  n_ledger=300 n_cards=200 n_holders=30 n_reports=20 n_print=30 n_windows=30 n_passwords=20 office_seconds=30
fi

logs="$build/bench-logs"
mkdir -p "$logs"
loadavg() { cut -d' ' -f1-3 /proc/loadavg; }
cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
ram=$(awk '/MemTotal/ { printf "%.1f GB", $2 / 1048576 }' /proc/meminfo)
machine="$(nproc) cores, $ram RAM, $cpu"
load_before=$(loadavg)
started=$(date +%s)
date_text=$(date '+%Y-%m-%d %H:%M %Z')

failed=()
times=()
figures="$logs/figures.tsv"
: >"$figures"

# The FIGURE lines of a log: tab-separated (name, median, floor, target, met),
# or separated by spaces with the trailing fields left out.
collect() {
  awk '
    /^FIGURE[ \t]/ {
      if (index($0, "\t")) n = split($0, f, "\t"); else n = split($0, f, /[ ]+/)
      printf "%s\t%s\t%s\t%s\t%s\n", f[2], f[3], (n >= 4 && f[4] != "" ? f[4] : "-"), \
        (n >= 5 && f[5] != "" ? f[5] : "-"), (n >= 6 && f[6] != "" ? f[6] : "-")
    }' "$1"
}

# The holder benchmark's table, for a run that prints no FIGURE lines: its
# painted figure against its floor, and the resident memory.
holders_table() {
  awk -F'|' '
    /^\| (open|move|rebuild|search)/ {
      name = $2; gsub(/^ +| +$/, "", name); gsub(/[^A-Za-z0-9]+/, "_", name); gsub(/^_|_$/, "", name)
      v = $3; fl = $5; gsub(/ /, "", v); gsub(/ /, "", fl)
      printf "holders.%s\t%s\t%s\t< 150 ms, <= 2x floor\t-\n", tolower(name), v, fl
    }
    /^resident memory:/ {
      if (match($0, /[0-9]+ MB with/)) printf "holders.memory_MB\t%s\t-\t< 150 MB\t-\n", substr($0, RSTART, RLENGTH - 8)
    }' "$1"
}

run() { # NAME, then the command
  local name=$1 t0 rc
  shift
  echo "== $name: $*"
  t0=$(date +%s)
  "$@" >"$logs/$name.log" 2>&1
  rc=$?
  times+=("$name $(($(date +%s) - t0)) s")
  if [ $rc != 0 ]; then
    failed+=("$name (exit $rc, see $logs/$name.log)")
    echo "   failed (exit $rc); the end of its output:"
    tail -5 "$logs/$name.log" | sed 's/^/   /'
  fi
  local found
  found=$(collect "$logs/$name.log")
  if [ -z "$found" ] && [ "$name" = holders ]; then
    found=$(holders_table "$logs/$name.log")
    [ -n "$found" ] && echo "   (no FIGURE lines: read from its table)"
  fi
  # The holder windows' figures are wanted below 150 ms and within 2x their floor.
  [ "$name" = holders ] && found=$(printf '%s\n' "$found" | awk -F'\t' -v OFS='\t' '$4 == "-" { $4 = "< 150 ms, <= 2x floor" } { print }')
  [ -n "$found" ] && printf '%s\n' "$found" >>"$figures"
  echo "   $(printf '%s\n' "$found" | grep -c . ) figures, $(($(date +%s) - t0)) s"
}

# In the order named.
for name in ${only//,/ }; do
  case $name in
  ledger) run ledger "$root/bench/run.sh" "$build" "$n_ledger" ledger ;;
  cards) run cards "$root/bench/run.sh" "$build" "$n_cards" cards ;;
  holders) run holders "$root/bench/run_holders.sh" "$build" "$n_holders" ;;
  reports) run reports "$root/bench/run_reports.sh" "$build" "$n_reports" ;;
  print) run print "$root/bench/print_start.sh" "$build" "$n_print" ;;
  office) run office "$root/bench/run_office.sh" "$build" --only a,b,c,d,e --seconds "$office_seconds" ;;
  windows) run windows "$root/bench/run_windows.sh" "$build" "$n_windows" ;;
  passwords) run passwords "$root/bench/run.sh" "$build" "$n_passwords" passwords ;;
  reminders) run reminders "$root/bench/run_reminders.sh" "$build" ;;
  esac
done

load_after=$(loadavg)
took=$(($(date +%s) - started))

# The table; a figure whose benchmark left "met" open is judged here by its
# target ("< N ms", "< N MB", ", <= 2x floor").
table=$(awk -F'\t' '
  function num(x) { return x ~ /^[0-9]+(\.[0-9]+)?$/ }
  {
    name = $1; v = $2; fl = $3; target = $4; met = $5
    ratio = (num(v) && num(fl) && fl > 0) ? sprintf("%.2f", v / fl) : "-"
    if (met == "-" && target != "-" && num(v)) {
      met = "yes"
      if (match(target, /< *[0-9.]+/)) { limit = substr(target, RSTART, RLENGTH); sub(/< */, "", limit); if (!(v + 0 < limit + 0)) met = "no" }
      if (index(target, "2x floor") && num(fl) && v + 0 > 2 * fl) met = "no"
    }
    printf "| %s | %s | %s | %s | %s | %s |\n", name, v, fl, ratio, target, met
  }' "$figures")
misses=$(printf '%s\n' "$table" | grep -c '| no |$' || true)

section=$(
  echo "## All figures"
  echo
  echo "Made by \`bench/run_all.sh $(basename "$build")$([ "$quick" = 1 ] && echo " --quick")$([ "$only" != "$all" ] && echo " --only $only")\` on $date_text in $((took / 60)) min $((took % 60)) s:"
  echo "$machine; load average (1, 5, 15 min) $load_before before, $load_after after."
  echo "Times in milliseconds (median); the floor is the bare SQL of the same step (a"
  echo "booking's bare INSERT, a window's statements sent bare, a report's statements)"
  echo "or the bare process start (the print helper's \`--version\`), timed in turn"
  echo "with the program's own runs, sample by sample. Each benchmark's section below"
  echo "says what its figures are; its whole output of this run is in"
  echo "\`BUILD_DIR/bench-logs/\`."
  echo
  echo "| figure | median | floor | ratio | target | met |"
  echo "|---|---|---|---|---|---|"
  printf '%s\n' "$table"
  echo
  echo "Running time per benchmark: $(IFS=';'; echo "${times[*]}" | sed 's/;/, /g')."
  if [ ${#failed[@]} -gt 0 ]; then
    echo
    echo "Benchmarks that failed: $(IFS=';'; echo "${failed[*]}" | sed 's/;/; /g')."
  fi
  [ "$misses" != 0 ] && { echo; echo "Figures that missed their target: $misses."; }
)

echo
printf '%s\n' "$section"

if [ "$readme" = 1 ]; then
  readme_file="$root/bench/README.md"
  new=$(mktemp)
  printf '%s\n' "$section" >"$new.section"
  # The old section goes (from its heading to the next "## "); the new one
  # takes its place, or comes before the first section.
  awk -v sectionfile="$new.section" -v seen="$(grep -c '^## All figures' "$readme_file")" '
    function put() { while ((getline line < sectionfile) > 0) print line; print ""; done = 1 }
    /^## All figures/ { put(); skip = 1; next }
    /^## / { skip = 0; if (!done && seen == 0) put() }
    !skip { print }
  ' "$readme_file" >"$new"
  mv "$new" "$readme_file"
  rm -f "$new.section"
  echo
  echo "written into $readme_file"
fi

[ ${#failed[@]} = 0 ] && [ "$misses" = 0 ]
