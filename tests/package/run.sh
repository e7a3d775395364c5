#!/usr/bin/env bash
# Builds the .deb and checks it the way a user meets it: validators and
# lintian, then install it with apt and its recommendations, start the
# installed program from its desktop entry's Exec line (under the end-to-end
# harness), play media through it, and remove it.
#
#   run.sh BUILD_DIR SERVICE_HOST
set -euo pipefail
build=$(realpath "$1"); host=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
app_id=com.brelvane.reseller.desktop

cd "$build"
cpack -G DEB >/dev/null
deb=$build/dorrant_1.0.0_amd64.deb
[ -f "$deb" ] || { echo "package: $deb was not built" >&2; exit 1; }

desktop-file-validate "$build/data/$app_id.desktop"
appstreamcli validate --pedantic --no-net "$build/data/$app_id.metainfo.xml"
# Every error and warning fails; lintian's notes on running as root do not count.
report=$(lintian "$deb" 2>&1 | grep -v "running with root privileges" || true)
[ -z "$report" ] || echo "$report"
if grep -qE '^[EW]: ' <<<"$report"; then
  echo "package: lintian reports errors or warnings" >&2; exit 1
fi
# A private library needs no ldconfig, and nothing else needs a maintainer script.
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E '(preinst|postinst|prerm|postrm)$' || true)
[ -z "$scripts" ] || { echo "package: maintainer scripts in the package: $scripts" >&2; exit 1; }
echo "package: validators and lintian passed"
contents=$(dpkg-deb -c "$deb")
for language in $(grep -v '^#' "$source_dir/po/LINGUAS"); do
  grep -q "/usr/share/locale/$language/LC_MESSAGES/dorrant.mo\$" <<<"$contents" ||
    { echo "package: no $language catalog in the package" >&2; exit 1; }
done

if [ "$(id -u)" -ne 0 ]; then
  echo "package: SKIPPED install test: installing a .deb needs root" >&2
  exit 77
fi
# Installed, or on its way in or out: a package of the user's that this test
# must not replace. One that was removed but not purged ("config-files") has
# left only its configuration, which installing over it keeps.
installed_state() {
  dpkg-query -W -f='${db:Status-Status}' dorrant 2>/dev/null || echo not-installed
}
case $(installed_state) in
  not-installed|config-files) ;;
  *) echo "package: a dorrant package is installed here ($(installed_state)); not touching it" >&2
     exit 1 ;;
esac
# The machine of a user who removed an earlier dorrant without purging it: a
# stand-in for that release (version 0.9, with a postrm, so that dpkg keeps
# its record) is installed and removed, and the test goes on over it.
trap 'dpkg --purge dorrant >/dev/null 2>&1 || true' EXIT
if [ "$(installed_state)" = not-installed ]; then
  earlier=$(mktemp -d)
  mkdir -p "$earlier/tree/DEBIAN"
  printf 'Package: dorrant\nVersion: 0.9\nArchitecture: all\nMaintainer: %s\nDescription: earlier release\n' \
    "Brelvane LLC <packages@brelvane.invalid>" > "$earlier/tree/DEBIAN/control"
  printf '#!/bin/sh\nexit 0\n' > "$earlier/tree/DEBIAN/postrm"
  chmod 755 "$earlier/tree/DEBIAN/postrm"
  dpkg-deb --root-owner-group --build "$earlier/tree" "$earlier/dorrant_0.9_all.deb" >/dev/null
  dpkg --install "$earlier/dorrant_0.9_all.deb" >/dev/null
  dpkg --remove dorrant >/dev/null
  rm -rf "$earlier"
  [ "$(installed_state)" = config-files ] ||
    { echo "package: the earlier release is $(installed_state), not removed-but-not-purged" >&2; exit 1; }
fi

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print substr($6, 2)}')
# As a user installs it: with what it depends on and what it recommends.
DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o APT::Install-Recommends=true "$deb" >/dev/null

# The installed program and its library are built with Debian's hardening.
# Debian 12's C start-up files carry no control-flow marks, so no program
# built there has them (hardening-check fails /usr/bin/ls the same way).
hardening-check --nocfprotection /usr/bin/dorrant /usr/lib/dorrant/libdorrant.so ||
  { echo "package: the installed program lacks Debian's hardening" >&2; exit 1; }

exec_line=$(sed -n 's/^Exec=//p' "/usr/share/applications/$app_id.desktop")
binary=$(command -v "${exec_line%% *}")
[ "$binary" = /usr/bin/dorrant ] || { echo "package: Exec resolves to $binary" >&2; exit 1; }
"$source_dir/tests/e2e/run.sh" "$binary" "$host" \
  "test_main_window.py::test_first_request_and_user_agent" \
  "test_main_window.py::test_identity_matches_the_desktop_entry" \
  "test_accessibility.py::test_error_view_in_the_users_language" \
  "test_media.py::test_every_format_plays_and_shows_its_picture"

dpkg --purge dorrant >/dev/null
trap - EXIT
left=0
for file in $files; do
  if [ -e "$file" ]; then echo "package: $file is left after removal" >&2; left=1; fi
done
[ -d /usr/share/doc/dorrant ] && { echo "package: /usr/share/doc/dorrant is left" >&2; left=1; }
[ $left -eq 0 ] && echo "package: installed, launched and removed cleanly"
exit $left
