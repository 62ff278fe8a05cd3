#!/usr/bin/env bash
# Builds the compiled C++ libraries the browser build links (Bullet, pugixml, fmt) from their Debian
# source packages with emscripten, once, into a cache outside the clone. Prints the install prefix.
#
# The sources come through a private apt configuration (its own deb-src list, lists and archives
# under the cache folder), taken from the mirror and suite the machine already uses: the
# machine's own apt sources are never changed.
# Usage: scripts/web-deps.sh            (VOLTWING_WEB_DEPS overrides the cache folder)
set -euo pipefail

cache=${VOLTWING_WEB_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/voltwing/web-deps}
prefix="$cache/prefix"
jobs=$(($(nproc 2>/dev/null || echo 2) < 6 ? $(nproc 2>/dev/null || echo 2) : 6))
# fmt is compiled once here rather than header-only in every source: that is a quarter of each
# source's compile time with em++.
packages=(bullet pugixml fmtlib)
# The Bullet libraries the game links, in link order.
bullet_libraries=(BulletDynamics BulletCollision LinearMath)

log() { echo "web-deps: [$SECONDS s] $*" >&2; }

for tool in emcmake emmake dpkg-source; do
  if ! command -v "$tool" >/dev/null; then
    log "$tool not found; run scripts/setup.sh first"
    exit 1
  fi
done

all_built=1
for p in "${packages[@]}"; do [[ -e $prefix/.built-$p ]] || all_built=0; done
if [[ $all_built -eq 1 ]]; then
  echo "$prefix"
  exit 0
fi

# The machine's first Debian mirror and suite, from either source list format.
mirror=""
suite=""
if [[ -r /etc/apt/sources.list.d/debian.sources ]]; then
  mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
  suite=$(awk '/^Suites:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
fi
if [[ -z $mirror && -r /etc/apt/sources.list ]]; then
  read -r mirror suite < <(awk '$1 == "deb" && $2 !~ /^\[/ {print $2, $3; exit}' /etc/apt/sources.list)
fi
if [[ -z $mirror || -z $suite ]]; then
  log "cannot tell the machine's Debian mirror from /etc/apt; no sources to fetch"
  exit 1
fi

apt="$cache/apt"
mkdir -p "$apt/etc/sources.list.d" "$apt/etc/preferences.d" "$apt/lists/partial" \
  "$apt/archives/partial" "$cache/src"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
echo "deb-src [signed-by=$keyring] $mirror $suite main" >"$apt/etc/sources.list"
apt_opts=(
  -o "Dir::Etc::SourceList=$apt/etc/sources.list"
  -o "Dir::Etc::SourceParts=$apt/etc/sources.list.d"
  -o "Dir::Etc::Preferences=$apt/etc/preferences"
  -o "Dir::Etc::PreferencesParts=$apt/etc/preferences.d"
  -o "Dir::State::Lists=$apt/lists"
  -o "Dir::Cache=$apt"
  -o "Dir::Cache::Archives=$apt/archives"
  -o "Debug::NoLocking=1"
)
# apt's download user cannot reach a cache under root's home.
if [[ $(id -u) -eq 0 ]]; then apt_opts+=(-o "APT::Sandbox::User=root"); fi
log "fetching the source lists of $suite"
apt-get "${apt_opts[@]}" -qq update

# Debian's configuration for each library, trimmed to the libraries themselves.
cmake_options() {
  case $1 in
    bullet)
      echo -DBUILD_CPU_DEMOS=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF \
        -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF -DBUILD_ENET=OFF \
        -DBUILD_CLSOCKET=OFF -DINSTALL_LIBS=ON -DINSTALL_EXTRA_LIBS=OFF \
        -DUSE_GLUT=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF -DBUILD_SHARED_LIBS=OFF
      ;;
    pugixml) echo -DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF ;;
    fmtlib) echo -DBUILD_SHARED_LIBS=OFF -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_FUZZ=OFF ;;
  esac
}

# Bullet builds only the libraries the game links (its other ones, soft bodies, inverse dynamics
# and the Bullet 3 rewrite, would take about as long again), and installs them with its headers
# by hand: its own install step wants every library. The others build and install whole.
build_and_install() {
  local p=$1 tree=$2 build=$3 lib
  if [[ $p != bullet ]]; then
    emmake cmake --build "$build" -j"$jobs" && cmake --install "$build"
    return
  fi
  emmake cmake --build "$build" -j"$jobs" --target "${bullet_libraries[@]}" || return 1
  mkdir -p "$prefix/lib" "$prefix/include/bullet"
  for lib in "${bullet_libraries[@]}"; do
    find "$build" -name "lib$lib.a" -exec cp {} "$prefix/lib/" \; || return 1
    [[ -f $prefix/lib/lib$lib.a ]] || { echo "lib$lib.a was not built"; return 1; }
  done
  (cd "$tree/src" && find . -name '*.h' -exec cp --parents {} "$prefix/include/bullet/" \;)
}

for p in "${packages[@]}"; do
  [[ -e $prefix/.built-$p ]] && continue
  work="$cache/src/$p"
  rm -rf "$work"
  mkdir -p "$work"
  log "fetching the $p source package"
  (cd "$work" && apt-get "${apt_opts[@]}" -qq source "$p" >"$work/fetch.log" 2>&1) || {
    cat "$work/fetch.log" >&2
    log "apt-get source $p failed"
    exit 1
  }
  tree=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n1)
  log "building $p ($(basename "$tree")) with emscripten"
  # shellcheck disable=SC2046
  if ! emcmake cmake -S "$tree" -B "$work/build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" $(cmake_options "$p") >"$work/build.log" 2>&1 ||
    ! build_and_install "$p" "$tree" "$work/build" >>"$work/build.log" 2>&1; then
    tail -n 40 "$work/build.log" >&2
    log "building $p failed; the whole log is $work/build.log"
    exit 1
  fi
  touch "$prefix/.built-$p"
  log "$p built"
done
echo "$prefix"
