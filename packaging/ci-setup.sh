#!/usr/bin/env bash
# Installs what the Windows comparison (both architectures under wine), the hardening check and the
# release test need on Debian 12, on top of what the other checks install. Safe to run again: it
# adds the i386 architecture once and installs only what is missing.
# Usage: packaging/ci-setup.sh   (as root)
set -euo pipefail

packages=(
  cmake g++ libgtest-dev python3 git gzip dpkg-dev groff-base
  binutils                               # readelf: the hardened binary's ELF properties
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine wine64 wine32:i386                # the 64-bit and the 32-bit .exe under wine
  lintian                                # the release's Debian package
)

# Debian's 32-bit wine comes from the i386 architecture, through multiarch.
new_architecture=no
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  new_architecture=yes
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f '${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ] || [ "$new_architecture" = yes ]; then
  apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "== installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
