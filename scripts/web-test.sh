#!/usr/bin/env bash
# The browser test: builds web/dist/ (quick once built), installs playwright-core from npm into
# web/test/ and drives the page in Debian's headless Chromium. Skips, saying so, without Chromium
# (scripts/setup.sh --with-browser installs it); under CI (CI=true) it installs Chromium and npm
# when missing, and fails rather than skips without them, so the test always runs there.
# Usage: scripts/web-test.sh
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
chromium=${VOLTWING_CHROMIUM:-/usr/bin/chromium}
if [[ ${CI:-} == true ]] && { [[ ! -x $chromium ]] || ! command -v npm >/dev/null; }; then
  "$repo/scripts/setup.sh" --with-browser
fi
if [[ ! -x $chromium && ${CI:-} == true ]]; then
  echo "web-test: no Chromium at $chromium after scripts/setup.sh --with-browser" >&2
  exit 1
fi
if [[ ! -x $chromium ]]; then
  echo "web-test: no Chromium at $chromium: skipped (scripts/setup.sh --with-browser installs it)"
  exit 0
fi
if ! command -v npm >/dev/null; then
  echo "web-test: npm is missing (Debian: npm)" >&2
  exit 1
fi
# The players' bundle, checked for what it must not carry, and the test's own build with its hooks.
"$repo/scripts/web-build.sh"
# The portable maths as em++ compiles it, for the check that it gives the desktop build's bits
# (web/test/math-sweep.cpp, run by same-fight.test.mjs).
(
  work="$repo/build/web"
  cd "$repo"
  # shellcheck source=scripts/web-env.sh
  source "$repo/scripts/web-env.sh"
  em++ -std=c++20 -Os -sSINGLE_FILE=1 -sENVIRONMENT=node "-I$repo" engine/core/PortableMath.cpp \
    web/test/math-sweep.cpp -o "$work/math-sweep.js"
)
"$repo/scripts/web-build.sh" --test-hooks
cd "$repo/web/test"
npm ci --no-audit --no-fund --loglevel=error
VOLTWING_CHROMIUM=$chromium node --test
