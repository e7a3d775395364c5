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
appstreamcli validate --no-net "$build/data/$app_id.metainfo.xml"
lintian --fail-on error --suppress-tags no-manual-page "$deb" 2>&1 | grep -v "root privileges" || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || { echo "package: lintian reports errors" >&2; exit 1; }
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
if dpkg-query -W dorrant >/dev/null 2>&1; then
  echo "package: a dorrant package is already installed here; not touching it" >&2
  exit 1
fi

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print substr($6, 2)}')
# As a user installs it: with what it depends on and what it recommends.
DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o APT::Install-Recommends=true "$deb" >/dev/null
trap 'dpkg --purge dorrant >/dev/null 2>&1 || true' EXIT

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
