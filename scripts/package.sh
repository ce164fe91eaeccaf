#!/usr/bin/env bash
# Makes the Debian package of the office's programs from a build of its own
# without tests or sanitizers, compiled with Debian's hardening flags, and
# checks it with lintian:
#
#   scripts/package.sh [BUILD-DIR]        (default build-package/)
#
# The package lands in BUILD-DIR/packages/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-package}
"$root/scripts/install-deps.sh"
# The flags a Debian package is built with (stack protector, fortified
# functions, read-only relocations); CMake takes them from the environment
# when the build directory is first configured.
if [ ! -f "$build/CMakeCache.txt" ]; then
  CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXLOT_TESTS=OFF -DVEXLOT_BENCH=OFF \
    -DVEXLOT_SANITIZE=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)"
rm -f "$build"/packages/vexlot_*.deb
cmake --build "$build" --target package
lintian --fail-on error "$build"/packages/vexlot_*.deb
ls -l "$build"/packages/vexlot_*.deb
