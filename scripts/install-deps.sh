#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need,
# but only those that are missing. Uses sudo when not run as root.
#   install-deps.sh               building and running the program
#   install-deps.sh --test-build  also building the tests (what a build with
#                                 BUILD_TESTING needs before any test runs)
#   install-deps.sh --with-tests  everything the tests need
set -euo pipefail
build=(build-essential cmake pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
       libglib2.0-dev libglib2.0-dev-bin nlohmann-json3-dev
       gettext libx11-dev libwayland-dev
       libsm-dev libice-dev ccache)
test_build=(libgtest-dev python3)
tests=(xvfb openbox dbus-daemon xdotool x11-utils wmctrl imagemagick openssl
       iproute2 util-linux procps libglib2.0-bin dbus-bin python3 python3-gi gir1.2-glib-2.0 python3-pytest python3-pytest-xdist python3-selenium webkit2gtk-driver
       ca-certificates hunspell-en-us desktop-file-utils appstream lintian dpkg-dev fakeroot file devscripts
       clang-14 libclang-rt-14-dev valgrind gdb locales
       mutter weston kwin-wayland gir1.2-gtk-3.0
       at-spi2-core gir1.2-atspi-2.0 ffmpeg xclip libkf5config-bin)
# What the program loads by name at run time (the .deb declares them too):
# media plug-ins, sound output, colour emoji, the error view's icons, the
# MIME database that tells a download that could run, and libproxy's KDE
# module for KDE's proxy settings (the tests bring kreadconfig5, which it runs
# and Plasma has).
runtime=(gstreamer1.0-libav gstreamer1.0-plugins-bad gstreamer1.0-pulseaudio fonts-noto-color-emoji
         adwaita-icon-theme shared-mime-info libproxy1-plugin-kconfig)
wanted=("${build[@]}")
wanted+=("${runtime[@]}")
case "${1:-}" in
  --test-build) wanted+=("${test_build[@]}") ;;
  --with-tests) wanted+=("${test_build[@]}" "${tests[@]}") ;;
  "") ;;
  *) echo "usage: install-deps.sh [--test-build|--with-tests]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
# The benchmarks' feed page installs its libraries with npm. A machine may
# bring Node.js and npm of its own; Debian's are installed only without them.
if [ "${1:-}" = "--with-tests" ] && ! command -v npm >/dev/null; then
  missing+=(npm)
fi
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
