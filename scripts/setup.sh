#!/usr/bin/env bash
# Installs the Debian packages the build needs. Quiet and quick when they are all present;
# refreshes the package lists only when something is missing.
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config clang-format
  libbullet-dev libfmt-dev nlohmann-json3-dev libpugixml-dev
  libssl-dev libcurl4-openssl-dev libcpp-httplib-dev
  libglfw3-dev libgles-dev libegl-dev libgl1-mesa-dri
  libstb-dev fonts-dejavu-core libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb emscripten fonttools libopenal-dev ccache dpkg-dev clang-14 libfuzzer-14-dev libclang-rt-14-dev gnuplot-nox
  brotli librsvg2-bin pngquant
  libsqlite3-dev libpq-dev postgresql
)
# Browser end-to-end checks only: pass --with-browser to install them too. A Node.js from outside
# Debian may bring its own npm, which Debian's npm package conflicts with: npm comes only when
# none is on PATH.
if [[ "${1:-}" == "--with-browser" ]]; then
  packages+=(chromium)
  command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    echo "setup: these packages are missing: ${missing[*]}" >&2
    echo "setup: installing them needs root: run this script as root, or install sudo" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq >&2
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
