#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the product need.
# Idempotent: refreshes the package lists and installs only when something is missing.
set -euo pipefail

case "${1:-}" in
  -h | --help)
    echo "usage: scripts/install-deps.sh   installs the Debian 12 packages the build, the tests and the programs need (with sudo when not root)"
    exit 0 ;;
esac
if [ $# -gt 0 ]; then
  if [[ $1 == -* ]]; then echo "install-deps.sh: unknown option $1" >&2; else echo "install-deps.sh: unexpected argument $1" >&2; fi
  echo "usage: scripts/install-deps.sh   (no arguments)" >&2
  exit 2
fi

packages=(
  build-essential cmake ninja-build ccache mold pkg-config git
  python3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libboost-filesystem-dev libboost-system-dev libboost-thread-dev libboost-date-time-dev
  libboost-random-dev libboost-dev
  liblcms2-dev libjpeg62-turbo-dev libtiff-dev libpng-dev zlib1g-dev libexpat1-dev
  libexempi-dev librapidxml-dev libglm-dev libglew-dev libimage-exiftool-perl
  libegl-dev libgl-dev libgl1-mesa-dri libegl-mesa0 libx11-dev libxrandr-dev libxtst-dev libxi-dev libxext-dev libxcursor-dev libdbus-1-dev libfreetype-dev libcurl4-openssl-dev libssl-dev openssl
  xvfb xauth dbus-daemon
  # the window managers that focus, stacking and placement are also tested under (fluxbox says its
  # frame only once a window is shown)
  openbox fluxbox
  libfontconfig-dev fonts-dejavu-core fonts-liberation2 fonts-roboto-unhinted fonts-ipaexfont-gothic
  librsvg2-bin
  # a FAT file system through FUSE, which sets no mode, for the savers' tests
  dosfstools fusefat
  python3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
