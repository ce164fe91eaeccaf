#!/usr/bin/env bash
# A private MariaDB server for the demo and the tests: its own data directory,
# a loopback port and a socket of its own. It never touches a system-wide server.
#
#   scripts/localdb.sh start DIR [PORT|auto] [SERVER-OPTION...]
#                                              init (first time) and start; prints the port;
#                                              options such as --sql-mode=... go to the server
#   scripts/localdb.sh stop DIR                stop the server of DIR
#   scripts/localdb.sh sql DIR [ARGS...]       run the mariadb client as the server's root
#   scripts/localdb.sh load DIR DB FILE...     create database DB (if missing) and load the files
#   scripts/localdb.sh status DIR              exit 0 when the server of DIR answers
set -euo pipefail

cmd=${1:?usage: localdb.sh start|stop|sql|load|status DIR ...}
dir=${2:?data directory missing}
shift 2
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
# A socket path must stay short (about 100 characters), so it lives in /tmp, named after the directory.
sock="/tmp/vexlot-$(printf '%s' "$dir" | md5sum | cut -c1-12).sock"
userarg=()
[ "$(id -u)" = 0 ] && userarg=(--user=root)

client() { mariadb --no-defaults -uroot --socket="$sock" "$@"; }
alive() { mariadb-admin --no-defaults -uroot --socket="$sock" ping >/dev/null 2>&1; }
port_busy() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

case "$cmd" in
start)
  port=${1:-auto}
  [ $# -gt 0 ] && shift
  if alive; then
    cat "$dir/port"
    exit 0
  fi
  if [ "$port" = auto ]; then
    port=33306
    while port_busy "$port"; do port=$((port + 1)); done
  elif port_busy "$port"; then
    echo "localdb: port $port is already in use" >&2
    exit 1
  fi
  if [ ! -d "$dir/data/mysql" ]; then
    mariadb-install-db --no-defaults --datadir="$dir/data" --auth-root-authentication-method=normal \
      --skip-test-db "${userarg[@]}" >"$dir/install.log" 2>&1 || { cat "$dir/install.log" >&2; exit 1; }
  fi
  echo "$port" >"$dir/port"
  nohup /usr/sbin/mariadbd --no-defaults --datadir="$dir/data" --socket="$sock" --port="$port" \
    --bind-address=127.0.0.1 --skip-name-resolve --pid-file="$dir/mariadbd.pid" \
    --log-error="$dir/error.log" --character-set-server=utf8mb4 --collation-server=utf8mb4_czech_ci \
    --innodb-buffer-pool-size=256M --innodb-flush-log-at-trx-commit=2 --max-connections=200 \
    "${userarg[@]}" "$@" >/dev/null 2>&1 &
  for _ in $(seq 1 300); do
    alive && break
    sleep 0.1
  done
  alive || { echo "localdb: the server did not start, see $dir/error.log" >&2; tail -20 "$dir/error.log" >&2; exit 1; }
  # The application's user, for the socket and for TCP on loopback; it may create the
  # database vexlot and, for the tests, databases whose names begin with vexlot.
  client <<'SQL'
CREATE USER IF NOT EXISTS 'vexlot'@'localhost' IDENTIFIED BY 'kvelp-RX';
CREATE USER IF NOT EXISTS 'vexlot'@'127.0.0.1' IDENTIFIED BY 'kvelp-RX';
GRANT ALL PRIVILEGES ON `vexlot%`.* TO 'vexlot'@'localhost';
GRANT ALL PRIVILEGES ON `vexlot%`.* TO 'vexlot'@'127.0.0.1';
SQL
  echo "$port"
  ;;
stop)
  if alive; then
    mariadb-admin --no-defaults -uroot --socket="$sock" shutdown >/dev/null 2>&1 || true
  fi
  for _ in $(seq 1 100); do
    [ -f "$dir/mariadbd.pid" ] || break
    sleep 0.1
  done
  ;;
sql)
  client "$@"
  ;;
load)
  db=${1:?database name missing}
  shift
  client -e "CREATE DATABASE IF NOT EXISTS \`$db\` CHARACTER SET utf8mb4 COLLATE utf8mb4_czech_ci"
  for f in "$@"; do client "$db" <"$f"; done
  ;;
status)
  alive
  ;;
*)
  echo "localdb: unknown command $cmd" >&2
  exit 2
  ;;
esac
