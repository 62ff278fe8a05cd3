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
"$repo/scripts/web-build.sh"
cd "$repo/web/test"
npm ci --no-audit --no-fund --loglevel=error
VOLTWING_CHROMIUM=$chromium node --test
