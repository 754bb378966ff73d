#!/usr/bin/env bash
# What the page and its browser tests need: Debian's chromium and the WebAssembly toolchain, the
# test driver from web/package-lock.json (no browser is downloaded), then the page itself, built
# into build-web/nullscore.html. The browser tests then run in ctest (label web) of the Linux build.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(clang lld wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32
  libclang-rt-14-dev-wasm32 chromium nodejs npm cmake python3)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
# A node from elsewhere (with its own npm) serves as well as Debian's.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs/}")
  missing=("${missing[@]/npm/}")
fi
read -r -a missing <<<"${missing[*]}"
if [ ${#missing[@]} -gt 0 ]; then
  echo "== installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

echo "== test driver (npm ci, no browser download)"
(cd web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)

echo "== the page"
cmake -S . -B build-web --toolchain cmake/wasm32-wasi.cmake >/dev/null
cmake --build build-web
echo "build-web/nullscore.html: $(stat -c %s build-web/nullscore.html) bytes"
