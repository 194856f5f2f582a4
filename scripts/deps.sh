#!/usr/bin/env bash
# Installs the Debian packages Tessaly needs to build and test, when any is missing: the Linux build,
# and the Windows cross build (mingw-w64, 32-bit Wine to run its tests, the Debian source of
# libmspack that the build fetches with `apt-get source`, NSIS for the comparison benchmark, and
# Xvfb, xdotool and ImageMagick to drive and photograph the Windows wizard under Wine).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libmspack-dev zlib1g-dev libpugixml-dev libcrypto++-dev
  wine wine64 liblnk-utils cabextract gcab time tmux
  clang libclang-rt-14-dev
  g++-mingw-w64-i686 mingw-w64-tools libz-mingw-w64-dev wine32:i386 dpkg-dev nsis
  xvfb xauth xdotool imagemagick
)

sudo_cmd=()
as_root() {
  if [ "$(id -u)" -ne 0 ] && [ ${#sudo_cmd[@]} -eq 0 ]; then
    command -v sudo >/dev/null || { echo "Please run as root: $*" >&2; exit 1; }
    sudo_cmd=(sudo)
  fi
  "${sudo_cmd[@]}" "$@"
}

update_needed=false
# Wine runs the 32-bit Windows programs with its i386 libraries.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
  update_needed=true
fi
# `apt-get source libmspack` needs a source entry beside Debian's binary one.
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  debian_sources=/etc/apt/sources.list.d/debian.sources
  [ -f "$debian_sources" ] || { echo "No $debian_sources to take the source entry from" >&2; exit 1; }
  sed 's/^Types: deb$/Types: deb-src/' "$debian_sources" | as_root tee /etc/apt/sources.list.d/tessaly-deb-src.sources >/dev/null
  update_needed=true
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && [ "$update_needed" = false ] && exit 0

if [ ${#missing[@]} -gt 0 ]; then echo "Installing: ${missing[*]}"; fi
as_root apt-get update -qq
[ ${#missing[@]} -eq 0 ] && exit 0
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
