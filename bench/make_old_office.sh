#!/usr/bin/env bash
# Copies the holder benchmark's generated office (database vexlot_holders on the
# private server in DIR, see run_holders.sh) into a database vexlot_old of the
# office's earlier shape (tests/data/old-shape.sql): what vexupgrade meets at an
# office that moves. Then time the upgrade with vexupgrade --ini on an ini whose
# [LogON] names that server and Database=vexlot_old.
#
#   bench/make_old_office.sh BUILD_DIR/bench-holders-db
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
S="$root/scripts/localdb.sh sql $dir"
$S -e "DROP DATABASE IF EXISTS vexlot_old; CREATE DATABASE vexlot_old"
$S vexlot_old < "$root/tests/data/old-shape.sql"
for t in owners cards card_type basic_period streets platby eet user historiem; do
  cols=$($S -N -e "select group_concat(concat('\`',COLUMN_NAME,'\`')) from information_schema.COLUMNS where TABLE_SCHEMA='vexlot_old' and TABLE_NAME='$t' and COLUMN_NAME in (select COLUMN_NAME from information_schema.COLUMNS where TABLE_SCHEMA='vexlot_holders' and TABLE_NAME='$t')")
  [ -n "$cols" ] && [ "$cols" != "NULL" ] && $S -e "INSERT INTO vexlot_old.$t ($cols) SELECT $cols FROM vexlot_holders.$t"
done
$S -N -e "select 'owners', count(*) from vexlot_old.owners union all select 'cards', count(*) from vexlot_old.cards union all select 'platby', count(*) from vexlot_old.platby"
