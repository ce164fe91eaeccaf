#!/usr/bin/env bash
# Builds the office program, starts a private MariaDB server with demo data
# (in .localdb/ of the checkout), points Vexlot.ini at it and starts vexlot.
# Log in as vedouci / vedouci (supervisor) or referent / referent (clerk).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VEXLOT_BUILD:-$root/build}
dbdir=${VEXLOT_DEMO_DB:-$root/.localdb}
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXLOT_TESTS=OFF -DVEXLOT_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target vexlot vexprint eet vexini prehledy vexupgrade
# The standard port when it is free, so the built-in defaults reach the demo.
port=3306
if ! "$root/scripts/localdb.sh" status "$dbdir" 2>/dev/null; then
  (exec 3<>/dev/tcp/127.0.0.1/3306) 2>/dev/null && port=auto
fi
port=$("$root/scripts/localdb.sh" start "$dbdir" "$port")
if ! "$root/scripts/localdb.sh" sql "$dbdir" -N -e "SHOW DATABASES LIKE 'vexlot'" | grep -q vexlot; then
  "$root/scripts/localdb.sh" load "$dbdir" vexlot "$root/data/schema.sql" "$root/data/demo.sql"
fi
ini="$build/bin/Vexlot.ini"
# Only [LogON] changes; the rest of the file (the clerk's remembered name) stays.
"$build/bin/vexini" "$ini" LogON IP=127.0.0.1 "SQLport=$port" Database=vexlot
# A demo database made by an earlier checkout is brought to this schema.
"$build/bin/vexupgrade" --ini "$ini" >"$dbdir/upgrade.log" 2>&1 || cat "$dbdir/upgrade.log"
echo "Demo database on 127.0.0.1:$port. Log in as vedouci / vedouci (supervisor) or referent / referent (clerk)."
echo "Stop the database afterwards with: scripts/localdb.sh stop $dbdir"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting under Xvfb on :99"
  Xvfb :99 -screen 0 1280x800x24 >/dev/null 2>&1 &
  export DISPLAY=:99
  sleep 1
fi
exec "$build/bin/vexlot"
