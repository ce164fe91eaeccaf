#!/usr/bin/env bash
# Loads a backup of scripts/backup.sh into a database that is new or empty, as
# the server's administrator, and checks the result.
#
#   scripts/restore.sh [--check INI] FILE DATABASE [CLIENT-OPTION...]
#
# The CLIENT-OPTIONs go first to the mariadb client (an administrator: the
# backup's triggers name the account that runs them, which takes SUPER or SET
# USER to load). DATABASE may hold no tables; it is made when missing. The
# accounts the triggers name must exist on the server (vexsetup --no-schema
# makes the office's accounts and an empty database on a new server).
# With --check INI it then runs vexupgrade --check --ini INI, the vexupgrade
# beside INI (or $VEXUPGRADE), whose [LogON] names the restored database: exit
# code 0 means the database matches the schema and its revenue summary the
# documents. Exit code: 0 restored (and checked), non-zero otherwise.
set -euo pipefail

ini=
if [ "${1:-}" = --check ]; then
  ini=${2:?--check needs the settings file}
  shift 2
fi
file=${1:?usage: restore.sh [--check INI] FILE DATABASE [CLIENT-OPTION...]}
db=${2:?usage: restore.sh [--check INI] FILE DATABASE [CLIENT-OPTION...]}
shift 2
if ! [[ "$db" =~ ^[A-Za-z0-9_]+$ ]]; then
  echo "restore: database name \"$db\" may hold letters, digits and _ only" >&2
  exit 2
fi
[ -r "$file" ] || { echo "restore: cannot read $file" >&2; exit 2; }

sql() { mariadb "$@"; }
tables=$(sql "$@" -N -B -e "SELECT count(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '$db'")
if [ "$tables" != 0 ]; then
  echo "restore: database $db already holds $tables tables; restore into a new or empty database" >&2
  exit 1
fi
sql "$@" -e "CREATE DATABASE IF NOT EXISTS \`$db\` CHARACTER SET utf8mb4 COLLATE utf8mb4_czech_ci"
gzip -cdf -- "$file" | sql "$@" --default-character-set=utf8mb4 "$db"

# A trigger whose account is missing refuses every booking: say so now.
missing=$(sql "$@" -N -B -e "SELECT DISTINCT t.DEFINER FROM information_schema.TRIGGERS t
  WHERE t.TRIGGER_SCHEMA = '$db' AND NOT EXISTS (SELECT 1 FROM mysql.user u
  WHERE CONCAT(u.User, '@', u.Host) = t.DEFINER)")
if [ -n "$missing" ]; then
  echo "restore: the triggers run as accounts this server does not have: $missing" >&2
  echo "restore: create them (vexsetup --no-schema makes the office's accounts) before the programs book" >&2
  exit 1
fi
echo "restore: $file loaded into $db"

if [ -n "$ini" ]; then
  upgrade=${VEXUPGRADE:-$(dirname "$ini")/vexupgrade}
  "$upgrade" --check --ini "$ini"
fi
