#!/usr/bin/env bash
# Installs the Debian packages Korvalink needs, if any are missing.
# Every package the project uses is named here and nowhere else.
set -euo pipefail

PACKAGES=(
    cmake ninja-build g++ clang pkg-config
    libgtest-dev
    binutils-arm-none-eabi gcc-arm-none-eabi
    libpng-dev libsdl2-dev libzip-dev
    libxbyak-dev liblz4-dev libspeexdsp-dev
    retroarch-dev retroarch libgl1-mesa-dri
    valgrind
    xvfb xdotool imagemagick openbox
    sox
)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

line="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $line
elif command -v sudo >/dev/null 2>&1; then
    sudo apt-get update -qq
    sudo DEBIAN_FRONTEND=noninteractive $line
else
    echo "Korvalink needs these packages; install them as root, then run this again:" >&2
    echo "  $line" >&2
    exit 1
fi
