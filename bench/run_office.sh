#!/usr/bin/env bash
# Runs the office benchmark (vexbench_office) in its scenarios, each on a fresh
# database of a private MariaDB server started for the run in a temporary
# directory and stopped afterwards, and prints each scenario's tables.
#
#   bench/run_office.sh BUILD_DIR [--only a,b,c,d] [--kill-every MS] [--restarts N]
#                       [PROGRAM-OPTION...]
#
#   a  plain load
#   b  connections killed: a killer session kills a random workstation's
#      connection every MS milliseconds (--kill-every, default 200)
#   c  server restarts: the server is killed (SIGKILL) N times during the run and
#      started again on the same directory and port (--restarts, default 2)
#   d  several servers: a three-node cluster (scripts/cluster.sh) on loopback, the
#      workstations spread over its nodes
#   e  the same cluster with one writer: every workstation on its first node
#
# --only defaults to a,b,c. The other options go to the program
# (--workstations N, default 8; --seconds D, default 30; --think MS, default 200).
# Exit code: 0 when every scenario's checks passed.
#
# Build the benchmark first: cmake --build BUILD_DIR --target vexbench_office
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: run_office.sh BUILD_DIR [--only a,b,c,d] [--kill-every MS] [--restarts N] [OPTION...]}
shift
only=a,b,c
kill_every=200
restarts=2
pass=()
while [ $# -gt 0 ]; do
  case "$1" in
  --only) only=$2; shift 2 ;;
  --kill-every) kill_every=$2; shift 2 ;;
  --restarts) restarts=$2; shift 2 ;;
  *) pass+=("$1"); shift ;;
  esac
done
bin="$build/bench/vexbench_office"
if [ ! -x "$bin" ]; then
  echo "run_office.sh: $bin is missing; build it with: cmake --build $build --target vexbench_office" >&2
  exit 1
fi

localdb="$root/scripts/localdb.sh"
cluster="$root/scripts/cluster.sh"
dir=$(mktemp -d /tmp/vexlot-office.XXXXXX)
cdir=""
cleanup() {
  "$localdb" stop "$dir" >/dev/null 2>&1 || true
  if [ -n "$cdir" ]; then "$cluster" stop "$cdir" >/dev/null 2>&1 || true; fi
  rm -rf "$dir" ${cdir:+"$cdir"}
}
trap cleanup EXIT

wants() { [[ ",$only," == *",$1,"* ]]; }

# The program's error output without the driver's warnings about statements
# left behind on a lost connection, which are counted instead.
run_bin() {
  local rc=0
  "$bin" "$@" "${pass[@]}" 2>"$dir/stderr" || rc=$?
  grep -v 'QMYSQLResult::cleanup' "$dir/stderr" >&2 || true
  local n
  n=$(grep -c 'QMYSQLResult::cleanup' "$dir/stderr" || true)
  [ "$n" = 0 ] || echo "($n warnings \"QMYSQLResult::cleanup: unable to free statement handle\" of the driver after lost connections)"
  [ $rc = 0 ] || status=1
}

status=0
echo "# Office benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
if wants a || wants b || wants c; then
  port=$("$localdb" start "$dir" auto | tail -1)
  run_one() { # NAME, then the program's options
    local db="vexlot_office_$1"
    shift
    "$localdb" load "$dir" "$db" "$root/data/schema.sql"
    run_bin "$port" "$db" "$@"
    echo
  }
  wants a && run_one a --label "(a) plain load"
  wants b && run_one b --label "(b) connections killed" --kill-every "$kill_every"
  wants c && run_one c --label "(c) server restarts" --restart-server "$restarts" --datadir "$dir" --localdb "$localdb"
  "$localdb" stop "$dir"
fi
if wants d || wants e; then
  if [ ! -x "$cluster" ]; then
    echo "### (d) several servers"
    echo
    echo "scripts/cluster.sh is not there (yet): scenario d was not run."
  else
    cdir=$(mktemp -d /tmp/vexlot-office-cluster.XXXXXX)
    chmod 755 "$cdir" # the nodes may run as the system's mysql user
    ports=$("$cluster" start "$cdir" auto | tail -1 | tr ' ' ',')
    "$cluster" load "$cdir" vexlot_office_d "$root/data/schema.sql"
    # The schema's tables reach the other nodes before the workstations start.
    sleep 2
    wants d && run_bin "${ports%%,*}" vexlot_office_d --ports "$ports" --label "(d) several servers"
    if wants e; then
      "$cluster" load "$cdir" vexlot_office_e "$root/data/schema.sql"
      sleep 2
      run_bin "${ports%%,*}" vexlot_office_e --ports "${ports%%,*}" --label "(e) a cluster with one writer node"
    fi
    "$cluster" stop "$cdir" >/dev/null
  fi
fi
exit $status
