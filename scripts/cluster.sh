#!/usr/bin/env bash
# Three MariaDB servers replicating to each other (a Galera cluster) on loopback, for
# the tests and benchmarks of several workstations writing through several servers.
# Like localdb.sh it never touches a system-wide server: every node reads only the
# settings file this script writes for it, listens on 127.0.0.1 and a socket in /tmp.
#
#   scripts/cluster.sh start DIR [BASEPORT|auto] [SERVER-OPTION...]
#                         init (first time) and start nodes 1..3 (data in DIR/node1..3),
#                         wait until all three are Synced; prints the three client ports.
#                         Server options such as --wsrep-slave-threads=4 go to every node.
#                         Node N listens for clients on BASEPORT+N-1, for replication on
#                         BASEPORT+10+N-1, for incremental transfers on BASEPORT+20+N-1 and
#                         for full copies (rsync) on BASEPORT+30+N-1. auto (the default)
#                         reuses the ports of the last start when free, else takes the first
#                         free block from 24306 on. With some nodes running, it starts only
#                         the others (they join the running ones).
#                         The ports lie below the range the system hands out for outgoing
#                         connections (32768 on): the nodes connect to each other all the
#                         time, and a port of that range may be taken by a connection.
#   scripts/cluster.sh stop DIR [N]     stop node N, or all nodes (3, 2, then 1, so that
#                                       node 1 holds the newest state and starts the next time)
#   scripts/cluster.sh sql DIR N [ARGS...]     the mariadb client on node N as its root
#   scripts/cluster.sh load DIR DB FILE...     create database DB (if missing) and load
#                                              the files through node 1
#   scripts/cluster.sh status DIR       one line per node; exit 0 when all three are Synced
#   scripts/cluster.sh ports DIR        the three client ports
#
# VEXLOT_CLUSTER_TIMEOUT (seconds, 180 unless set) bounds the wait for each node; a start
# that fails stops the nodes it started. The packages galera-4 and rsync are installed when
# missing (as root or with sudo).
set -euo pipefail

cmd=${1:?usage: cluster.sh start|stop|sql|load|status|ports DIR ...}
dir=${2:?cluster directory missing}
shift 2
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
nodes=(1 2 3)
cluster_id=$(printf '%s' "$dir" | md5sum | cut -c1-12)
timeout=${VEXLOT_CLUSTER_TIMEOUT:-180}
# Run by root, the servers run as the system's mysql user, as a packaged server does: a
# node joining copies its data with an rsync daemon, which as root would write as nobody.
userarg=()
runas=""
if [ "$(id -u)" = 0 ]; then
  runas=mysql
  id "$runas" >/dev/null 2>&1 || { echo "cluster: the user $runas is missing (package mariadb-server)" >&2; exit 1; }
  userarg=(--user="$runas")
fi

# A socket path must stay short (about 100 characters), so it lives in /tmp.
sock() { echo "/tmp/vexlot-$(printf '%s' "$dir/node$1" | md5sum | cut -c1-12).sock"; }
client() {
  local n=$1
  shift
  mariadb --no-defaults -uroot --socket="$(sock "$n")" "$@"
}
alive() { mariadb-admin --no-defaults -uroot --socket="$(sock "$1")" ping >/dev/null 2>&1; }
port_busy() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
status_of() { client "$1" -N -B -e "SHOW GLOBAL STATUS LIKE '$2'" 2>/dev/null | cut -f2; }
synced() {
  [ "$(status_of "$1" wsrep_local_state_comment)" = Synced ] &&
    [ "$(status_of "$1" wsrep_cluster_status)" = Primary ] &&
    [ "$(status_of "$1" wsrep_ready)" = ON ]
}
block_free() {
  local b=$1 off n
  for off in 0 10 20 30; do
    for n in "${nodes[@]}"; do port_busy $((b + off + n - 1)) && return 1; done
  done
  return 0
}
provider() {
  local p
  for p in /usr/lib/galera/libgalera_smm.so /usr/lib/libgalera_smm.so; do
    [ -f "$p" ] && { echo "$p"; return; }
  done
  echo "cluster: libgalera_smm.so not found (package galera-4)" >&2
  exit 1
}

install_missing() {
  local missing=() p sudo=()
  for p in galera-4 rsync; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  [ "$(id -u)" = 0 ] || sudo=(sudo)
  echo "cluster: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The settings of node N; the server and its copy scripts read this file only.
write_cnf() {
  local n=$1 base=$2
  local d="$dir/node$n" gcomm="" m
  for m in "${nodes[@]}"; do gcomm+="${gcomm:+,}127.0.0.1:$((base + 10 + m - 1))"; done
  local port=$((base + n - 1)) repl=$((base + 10 + n - 1)) ist=$((base + 20 + n - 1)) sst=$((base + 30 + n - 1))
  cat >"$d/my.cnf" <<EOF
# Written by scripts/cluster.sh start; changed on every start.
[mysqld]
datadir = $d/data
socket = $(sock "$n")
port = $port
bind-address = 127.0.0.1
skip-name-resolve
pid-file = $d/mariadbd.pid
log-error = $d/error.log
character-set-server = utf8mb4
collation-server = utf8mb4_czech_ci
innodb-buffer-pool-size = 256M
innodb-flush-log-at-trx-commit = 2
max-connections = 200
default-storage-engine = InnoDB
# What the replication needs: row events, interleaved auto-increments, and the
# triggers of the schema may be created on a server that writes row events.
binlog-format = ROW
innodb-autoinc-lock-mode = 2
log-bin-trust-function-creators = 1
wsrep-on = ON
wsrep-provider = $(provider)
wsrep-cluster-name = vexlot-$cluster_id
wsrep-cluster-address = gcomm://$gcomm
wsrep-node-name = node$n
wsrep-node-address = 127.0.0.1:$repl
wsrep-node-incoming-address = 127.0.0.1:$port
wsrep-provider-options = "gmcast.listen_addr=tcp://127.0.0.1:$repl;ist.recv_addr=127.0.0.1:$ist;gcache.size=64M"
wsrep-sst-method = rsync
wsrep-sst-receive-address = 127.0.0.1:$sst
EOF
}

# Starts node N, founding a new cluster when $2 is "new", else joining the running nodes.
pids=()
launch_node() {
  local n=$1 how=$2
  local d="$dir/node$n"
  shift 2
  local extra=()
  [ "$how" = new ] && extra=(--wsrep-new-cluster)
  # A socket left by a server that died stays in /tmp, where only its owner may remove it.
  rm -f "$d/mariadbd.pid" "$(sock "$n")"
  nohup /usr/sbin/mariadbd --defaults-file="$d/my.cnf" "${userarg[@]}" "${extra[@]}" "$@" \
    >/dev/null 2>&1 &
  pids[n]=$!
}

# Waits until node N is Synced; fails when it ends or takes longer than the timeout.
wait_node() {
  local n=$1 waited=0
  while [ $waited -lt $((timeout * 10)) ]; do
    if alive "$n" && synced "$n"; then return 0; fi
    kill -0 "${pids[$n]}" 2>/dev/null || break
    sleep 0.1
    waited=$((waited + 1))
  done
  echo "cluster: node $n did not reach Synced, see $dir/node$n/error.log" >&2
  tail -20 "$dir/node$n/error.log" >&2
  return 1
}

# Stops node N: a server that answers shuts down, one still starting or copying its data
# gets a signal; one that has not ended after a minute is killed.
stop_node() {
  local n=$1
  local d="$dir/node$n" pid=""
  [ -f "$d/mariadbd.pid" ] && pid=$(cat "$d/mariadbd.pid" 2>/dev/null || true)
  [ -z "$pid" ] && pid=${pids[n]:-}
  # A pid file left by a server that died may name another process by now.
  ours() { { tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null | grep -q -- "--defaults-file=$d/my.cnf"; }
  if alive "$n"; then
    mariadb-admin --no-defaults -uroot --socket="$(sock "$n")" shutdown >/dev/null 2>&1 || true
  elif [ -n "$pid" ] && ours; then
    kill "$pid" 2>/dev/null || true
  fi
  [ -n "$pid" ] || return 0
  for _ in $(seq 1 600); do
    ours || return 0
    sleep 0.1
  done
  echo "cluster: node $n did not stop in a minute, killed" >&2
  kill -9 "$pid" 2>/dev/null || true
}

case "$cmd" in
start)
  want=${1:-auto}
  [ $# -gt 0 ] && shift
  running=()
  for n in "${nodes[@]}"; do alive "$n" && running+=("$n"); done
  if [ ${#running[@]} -gt 0 ]; then
    base=$(cat "$dir/baseport") # the running nodes fix the ports
  elif [ "$want" != auto ]; then
    base=$want
    block_free "$base" || { echo "cluster: a port of $base..$((base + 32)) is already in use" >&2; exit 1; }
  elif [ -f "$dir/baseport" ] && block_free "$(cat "$dir/baseport")"; then
    base=$(cat "$dir/baseport")
  else
    base=24306
    while ! block_free "$base"; do
      base=$((base + 40))
      [ $base -lt 32700 ] || { echo "cluster: no free ports for a cluster below 32768" >&2; exit 1; }
    done
  fi
  read -r ephemeral _ </proc/sys/net/ipv4/ip_local_port_range
  [ $((base + 32)) -lt "$ephemeral" ] ||
    echo "cluster: warning: ports from $ephemeral on may be taken by outgoing connections at any time" >&2
  install_missing
  echo "$base" >"$dir/baseport"
  for n in "${nodes[@]}"; do
    mkdir -p "$dir/node$n/data"
    write_cnf "$n" "$base"
    if [ -n "$runas" ]; then
      chown -R "$runas:" "$dir/node$n"
      runuser -u "$runas" -- test -w "$dir/node$n/data" ||
        { echo "cluster: the user $runas cannot reach $dir (a parent directory is closed)" >&2; exit 1; }
    fi
  done
  if [ ! -d "$dir/node1/data/mysql" ]; then
    mariadb-install-db --no-defaults --datadir="$dir/node1/data" --auth-root-authentication-method=normal \
      --skip-test-db "${userarg[@]}" >"$dir/node1/install.log" 2>&1 || { cat "$dir/node1/install.log" >&2; exit 1; }
  fi
  # A start that fails stops the nodes it started.
  started=()
  trap 'for n in "${started[@]}"; do stop_node "$n"; done' EXIT
  if [ ${#running[@]} -eq 0 ]; then
    # Node 1 founds the cluster. After a stop of all nodes it holds the newest state (it
    # stops last); after a crash its state may claim it is not safe to found one, and a
    # cluster for tests takes node 1's data anyway.
    grastate="$dir/node1/data/grastate.dat"
    [ -f "$grastate" ] && sed -i 's/^safe_to_bootstrap: 0/safe_to_bootstrap: 1/' "$grastate"
    started=(1)
    launch_node 1 new "$@"
    wait_node 1
  fi
  # The joining nodes copy their data at the same time (one from node 1, the other from
  # node 1 when it is free again or from the first that has joined).
  joining=()
  for n in "${nodes[@]}"; do
    alive "$n" && continue
    started=("$n" "${started[@]}")
    joining+=("$n")
    launch_node "$n" join "$@"
  done
  for n in "${joining[@]}"; do
    # A node joins with an incremental transfer when its state allows, else with a full
    # copy; a node whose state does not fit the cluster's gets a full copy on a second try.
    if ! wait_node "$n"; then
      stop_node "$n"
      echo "cluster: node $n starts again with a full copy" >&2
      rm -f "$dir/node$n/data/grastate.dat"
      launch_node "$n" join "$@"
      wait_node "$n"
    fi
  done
  # The application's user, for the socket and for TCP on loopback; it may create the
  # database vexlot and, for the tests, databases whose names begin with vexlot.
  client 1 <<'SQL'
CREATE USER IF NOT EXISTS 'vexlot'@'localhost' IDENTIFIED BY 'kvelp-RX';
CREATE USER IF NOT EXISTS 'vexlot'@'127.0.0.1' IDENTIFIED BY 'kvelp-RX';
GRANT ALL PRIVILEGES ON `vexlot%`.* TO 'vexlot'@'localhost';
GRANT ALL PRIVILEGES ON `vexlot%`.* TO 'vexlot'@'127.0.0.1';
SQL
  trap - EXIT
  echo "$base $((base + 1)) $((base + 2))"
  ;;
stop)
  if [ $# -gt 0 ]; then
    stop_node "$1"
  else
    for n in 3 2 1; do stop_node "$n"; done
  fi
  ;;
sql)
  n=${1:?node number missing}
  shift
  client "$n" "$@"
  ;;
load)
  db=${1:?database name missing}
  shift
  client 1 -e "CREATE DATABASE IF NOT EXISTS \`$db\` CHARACTER SET utf8mb4 COLLATE utf8mb4_czech_ci"
  for f in "$@"; do client 1 "$db" <"$f"; done
  # The other nodes apply what node 1 committed a moment later; a read that waits for
  # the cluster's last commit returns when they have.
  for n in "${nodes[@]}"; do client "$n" -N -e "SET SESSION wsrep_sync_wait = 15; SHOW TABLES FROM \`$db\`" >/dev/null; done
  ;;
status)
  ok=0
  base=$(cat "$dir/baseport" 2>/dev/null || echo 0)
  for n in "${nodes[@]}"; do
    if alive "$n"; then
      printf 'node%s port %s: %s, cluster size %s\n' "$n" $((base + n - 1)) \
        "$(status_of "$n" wsrep_local_state_comment)" "$(status_of "$n" wsrep_cluster_size)"
      synced "$n" && [ "$(status_of "$n" wsrep_cluster_size)" = ${#nodes[@]} ] && ok=$((ok + 1))
    else
      printf 'node%s port %s: stopped\n' "$n" $((base + n - 1))
    fi
  done
  [ $ok -eq ${#nodes[@]} ]
  ;;
ports)
  base=$(cat "$dir/baseport")
  echo "$base $((base + 1)) $((base + 2))"
  ;;
*)
  echo "cluster: unknown command $cmd" >&2
  exit 2
  ;;
esac
