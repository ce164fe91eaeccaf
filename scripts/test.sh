#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test against a throwaway MariaDB server of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VEXLOT_TEST_BUILD:-$root/build-test}
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVEXLOT_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
# A server left running by an interrupted run would hold the old data directory.
"$root/scripts/localdb.sh" stop "$build/testdb" || true
rm -rf "$build/testdb"
cd "$build"
ctest --output-on-failure -j2 "$@"
