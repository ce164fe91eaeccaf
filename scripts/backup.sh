#!/usr/bin/env bash
# A backup of an office database while the clerks work: one mariadb-dump in a
# single transaction (every table as of one moment; bookings go on meanwhile),
# with the triggers, routines and events, compressed, into DIR. The newest KEEP
# backups of the database stay, older ones are deleted.
#
#   scripts/backup.sh DATABASE DIR [KEEP [CLIENT-OPTION...]]
#
# KEEP defaults to 14. The CLIENT-OPTIONs go first to the mariadb client and to
# mariadb-dump, say --defaults-extra-file=/etc/vexlot/backup.cnf (the file that
# vexsetup --backup-user ... --backup-cnf writes), or --host/--port/--user.
# The clerks' scratch tables (tmp...) are working copies and are left out: they
# are made and dropped all day, and one dropped during the dump would stop it.
# Prints the path of the new backup. A failed run keeps no partial file and
# exits non-zero.
set -euo pipefail

db=${1:?usage: backup.sh DATABASE DIR [KEEP [CLIENT-OPTION...]]}
dir=${2:?usage: backup.sh DATABASE DIR [KEEP [CLIENT-OPTION...]]}
keep=${3:-14}
shift $(($# < 3 ? $# : 3))
if ! [[ "$keep" =~ ^[1-9][0-9]*$ ]]; then
  echo "backup: KEEP must be a whole number above 0, not \"$keep\"" >&2
  exit 2
fi
umask 077
mkdir -p "$dir"

# The office's tables, as the server lists them now.
mapfile -t tables < <(mariadb "$@" -N -B -e "SELECT TABLE_NAME FROM information_schema.TABLES
  WHERE TABLE_SCHEMA = '$db' AND TABLE_NAME NOT LIKE 'tmp%' ORDER BY TABLE_NAME")
if [ ${#tables[@]} -eq 0 ]; then
  echo "backup: database $db holds no tables (or this account cannot see them)" >&2
  exit 1
fi

# Named by the time it starts, so that the names sort as the backups were made.
out="$dir/$db-$(date +%Y%m%d-%H%M%S).sql.gz"
while [ -e "$out" ]; do
  sleep 1
  out="$dir/$db-$(date +%Y%m%d-%H%M%S).sql.gz"
done
part="$out.part"
trap 'rm -f "$part"' EXIT
mariadb-dump "$@" --single-transaction --routines --triggers --events --hex-blob \
  --default-character-set=utf8mb4 "$db" "${tables[@]}" | gzip >"$part"
mv "$part" "$out"
trap - EXIT

# The newest KEEP backups of this database stay.
find "$dir" -maxdepth 1 -name "$db-*.sql.gz" -printf '%f\n' | LC_ALL=C sort -r | tail -n +$((keep + 1)) |
  while read -r old; do rm -f -- "$dir/$old"; done
echo "$out"
