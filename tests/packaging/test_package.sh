#!/usr/bin/env bash
# The Debian package as an administrator gets it: made from this build by cpack,
# unpacked into an empty root, checked for what an office needs and by lintian,
# and its installed programs run from that root against the test server, with
# the settings in a system folder of their own (never the machine's /etc).
#
#   test_package.sh BUILD SOURCE TESTDB
set -euo pipefail
build=$1
src=$2
testdb=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/vexlot-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# --- The package -----------------------------------------------------------
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  exit 1
fi
shopt -s nullglob
debs=("$work"/out/vexlot_*.deb)
shopt -u nullglob
if [ ${#debs[@]} -ne 1 ]; then
  echo "FAIL: cpack made ${#debs[@]} packages named vexlot_*.deb, not one" >&2
  ls -l "$work/out" >&2
  exit 1
fi
deb=${debs[0]}
root=$work/root
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$work/control"
echo "package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB"

# --- What it holds ---------------------------------------------------------
# kind path [target]: program (an executable file), command (a link in
# usr/bin that reaches the program), absent, file (a non-empty file).
expected=(
  "program usr/lib/vexlot/vexlot"
  "program usr/lib/vexlot/vexprint"
  "program usr/lib/vexlot/prehledy"
  "program usr/lib/vexlot/vexupgrade"
  "program usr/lib/vexlot/vexini"
  "program usr/lib/vexlot/vexsetup"
  "program usr/lib/vexlot/eet"
  "program usr/lib/vexlot/qrcode"
  "program usr/lib/vexlot/png2jpg"
  "command usr/bin/vexlot usr/lib/vexlot/vexlot"
  "command usr/bin/vexprint usr/lib/vexlot/vexprint"
  "command usr/bin/prehledy usr/lib/vexlot/prehledy"
  "command usr/bin/vexupgrade usr/lib/vexlot/vexupgrade"
  "command usr/bin/vexini usr/lib/vexlot/vexini"
  "command usr/bin/vexsetup usr/lib/vexlot/vexsetup"
  "absent usr/bin/eet"
  "absent usr/bin/qrcode"
  "absent usr/bin/png2jpg"
  "absent usr/lib/vexlot/Vexlot.ini"
  "absent usr/lib/vexlot/eet.ini"
  "file usr/share/vexlot/schema.sql"
  "file etc/vexlot/Vexlot.ini"
  "file etc/vexlot/eet.ini"
  "file usr/share/applications/cz.vexlot.vexlot.desktop"
  "file usr/share/applications/cz.vexlot.prehledy.desktop"
  "file usr/share/metainfo/cz.vexlot.vexlot.metainfo.xml"
  "file usr/share/metainfo/cz.vexlot.prehledy.metainfo.xml"
  "file usr/share/icons/hicolor/scalable/apps/cz.vexlot.vexlot.svg"
  "file usr/share/icons/hicolor/scalable/apps/cz.vexlot.prehledy.svg"
  "file usr/share/doc/vexlot/copyright"
  "file usr/share/doc/vexlot/changelog.Debian.gz"
)
for row in "${expected[@]}"; do
  read -r kind path target <<<"$row"
  case $kind in
  program) [ -f "$root/$path" ] && [ ! -L "$root/$path" ] && [ -x "$root/$path" ] || fail "no program $path" ;;
  command)
    [ -L "$root/$path" ] || fail "no command $path"
    [ "$(cd "$root" && realpath -m --relative-to=. "$(dirname "$path")/$(readlink "$path")")" = "$target" ] ||
      fail "$path does not lead to $target"
    ;;
  absent) [ ! -e "$root/$path" ] && [ ! -L "$root/$path" ] || fail "$path should not be installed" ;;
  file) [ -s "$root/$path" ] || fail "no file $path" ;;
  esac
done

# Every sample settings file of the source, as shipped, in the system folder.
for f in "$src"/config/*.ini; do
  cmp -s "$f" "$root/etc/vexlot/$(basename "$f")" || fail "settings sample $(basename "$f") missing or changed"
done
# Every template of the source, through the link the programs look for beside
# themselves, as shipped.
[ "$(readlink "$root/usr/lib/vexlot/fr3")" = "../../share/vexlot/fr3" ] || fail "usr/lib/vexlot/fr3 is no link to the templates"
for t in "$src"/fr3/*; do
  cmp -s "$t" "$root/usr/lib/vexlot/fr3/$(basename "$t")" || fail "template $(basename "$t") missing or changed"
done
# Links stay inside the installation, relative, and lead somewhere.
while IFS= read -r link; do
  case $(readlink "$link") in /*) fail "absolute link ${link#"$root"/}" ;; esac
  [ -e "$link" ] || fail "dangling link ${link#"$root"/}"
done < <(find "$root" -type l)
# A manual page for each command.
for c in "$root"/usr/bin/*; do
  [ -s "$root/usr/share/man/man1/$(basename "$c").1.gz" ] || fail "no manual page for $(basename "$c")"
done
# Each menu entry starts a command and shows an icon of the package; each
# software-centre entry names a menu entry and is valid.
for d in "$root"/usr/share/applications/*.desktop; do
  exe=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$d")
  icon=$(sed -n 's/^Icon=//p' "$d")
  [ -L "$root/usr/bin/$exe" ] || fail "$(basename "$d") starts $exe, which is no command"
  [ -s "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "$(basename "$d") shows icon $icon, not installed"
done
for m in "$root"/usr/share/metainfo/*.metainfo.xml; do
  launch=$(sed -n 's/.*<launchable type="desktop-id">\(.*\)<\/launchable>.*/\1/p' "$m")
  [ -s "$root/usr/share/applications/$launch" ] || fail "$(basename "$m") launches $launch, not installed"
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net --pedantic "$m" >"$work/appstream.log" 2>&1 || { cat "$work/appstream.log" >&2; fail "$(basename "$m") not valid"; }
  fi
done
# The office's settings survive an update: every file under /etc is a conffile.
(cd "$root" && find etc -type f | sed 's|^|/|' | sort) >"$work/etc-files"
sort "$work/control/conffiles" | diff -u "$work/etc-files" - >&2 || fail "the files under /etc are not exactly the conffiles"
# The changelog's newest entry is this package's version.
version=$(dpkg-deb -f "$deb" Version)
zcat "$root/usr/share/doc/vexlot/changelog.Debian.gz" | head -1 | grep -q "^vexlot ($version) " ||
  fail "the changelog does not begin with version $version"
# Dependencies: the linked libraries (found by dpkg-shlibdeps), what the programs
# load at run time, no package that only a build needs.
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6core6 libqt6widgets6 libqt6sql6 libqrencode4 libssl3 libqt6sql6-mysql qt6-translations-l10n fonts-dejavu-core; do
  grep -Eq "(^|, )$d( |,|$)" <<<"$depends" || fail "Depends lacks $d: $depends"
done
grep -Eq -- '-dev( |,|$)|cmake|build-essential' <<<"$depends" && fail "Depends names a build package: $depends"

# --- lintian -----------------------------------------------------------------
if command -v lintian >/dev/null; then
  # A sanitizer build (scripts/test.sh) links the sanitizer's run-time library
  # and keeps its frame pointers; that is no fault of the package, so only the
  # errors count, and they must be none.
  if ! lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1; then
    fail "lintian reports errors"
  fi
  grep -E '^[EW]: ' "$work/lintian.log" >&2 || true
else
  echo "SKIP lintian: not installed (scripts/install-deps.sh installs it)"
fi

# --- The installed programs against the test server --------------------------
port=$(cat "$testdb/port")
db=vexlot_t_package
old=vexlot_t_package_old
"$src/scripts/localdb.sh" sql "$testdb" -e "DROP DATABASE IF EXISTS $db; DROP DATABASE IF EXISTS $old"
# A new database from the schema the package ships; an older one in the shape the
# office's earlier program left it.
"$src/scripts/localdb.sh" load "$testdb" "$db" "$root/usr/share/vexlot/schema.sql"
"$src/scripts/localdb.sh" load "$testdb" "$old" "$src/tests/data/old-shape.sql"
"$src/scripts/localdb.sh" sql "$testdb" "$db" <<'SQL'
INSERT INTO owners (ID_owner, OWN_name) VALUES (1, 'Novák Jan');
INSERT INTO cards (ID, CAR_cardNumber, CAR_owner_id, CAR_serialNumber, CAR_InfoTextSPZ) VALUES (11, 10001, 1, 'R', '3C4 1234');
SQL

# The system folder of the settings holds the shipped samples, pointed at the
# test server by the installed vexini.
etc=$work/etc
mkdir -p "$etc" "$work/home"
cp "$root"/etc/vexlot/*.ini "$etc/"
installed() {
  env PATH=/usr/bin:/bin VEXLOT_SYSCONFDIR="$etc" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    QT_QPA_PLATFORM=offscreen "$@"
}
installed "$root/usr/bin/vexini" "$etc/Vexlot.ini" LogON IP=127.0.0.1 "SQLport=$port" "Database=$db" ||
  fail "the installed vexini could not set the settings"
cp "$etc/Vexlot.ini" "$work/old.ini"
installed "$root/usr/bin/vexini" "$work/old.ini" LogON "Database=$old" || fail "vexini on old.ini"
cp "$etc/Vexlot.ini" "$work/closed.ini"
installed "$root/usr/bin/vexini" "$work/closed.ini" LogON SQLport=1 || fail "vexini on closed.ini"

# exit code | case | arguments; the upgrade names the server it reached.
upgrades=(
  "0|the shipped schema, settings from the system folder|--check"
  "0|the shipped schema, settings named|--check --ini $etc/Vexlot.ini"
  "1|a database in the earlier program's shape|--check --ini $work/old.ini"
  "2|no server on the port|--check --ini $work/closed.ini"
)
for row in "${upgrades[@]}"; do
  IFS='|' read -r want what args <<<"$row"
  rc=0
  # shellcheck disable=SC2086 # the arguments of the row, split at blanks
  installed "$root/usr/bin/vexupgrade" $args >"$work/upgrade.log" 2>&1 || rc=$?
  if [ "$rc" != "$want" ]; then
    cat "$work/upgrade.log" >&2
    fail "vexupgrade, $what: exit code $rc, not $want"
  elif [ "$want" != 2 ] && ! grep -q "^Server 127.0.0.1:$port" "$work/upgrade.log"; then
    cat "$work/upgrade.log" >&2
    fail "vexupgrade, $what: not connected to the test server"
  fi
done

# A parking card printed by the installed print helper: its template through the
# program directory's link, its QR code made by the tools beside it.
pdf=$work/card.pdf
rc=0
(cd "$work" && installed env VEXPRINT_PDF="$pdf" "$root/usr/bin/vexprint" /TPK 11 VD) >"$work/print.log" 2>&1 || rc=$?
if [ "$rc" != 0 ] || [ ! -s "$pdf" ]; then
  cat "$work/print.log" >&2
  fail "the installed vexprint printed no card (exit code $rc)"
else
  pdftotext "$pdf" - | grep -q 10001 || fail "the printed card lacks its number"
  pdftoppm -r 150 -png -f 1 -l 1 "$pdf" "$work/card"
  zbarimg --quiet --raw "$work"/card*.png | grep -qx '10001|3C4 1234' || fail "the printed card lacks its QR code"
fi

"$src/scripts/localdb.sh" sql "$testdb" -e "DROP DATABASE $db; DROP DATABASE $old"
if [ "$failures" -gt 0 ]; then
  echo "$failures failed checks" >&2
  exit 1
fi
echo "package checked"
