#!/usr/bin/env bash
# scripts/setup.sh asks apt for what is missing and nothing else: Chromium for the browser checks
# always, npm only where no npm is on PATH (a Node.js from outside Debian brings its own, and
# Debian's npm package conflicts with it). Runs the script against stand-ins for dpkg-query,
# apt-get and npm on a PATH of their own.
set -uo pipefail

setup=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/setup.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each case: a name, setup.sh's argument, the packages dpkg reports as not installed, whether an
# npm is on PATH, and the packages apt must be asked to install (empty: apt is not run).
cases=(
  "a browser setup with its own npm installs only Chromium|--with-browser|chromium npm|yes|chromium"
  "a browser setup without npm installs Chromium and npm|--with-browser|chromium npm|no|chromium npm"
  "a browser setup with everything present installs nothing|--with-browser||no|"
  "a browser setup still installs build packages that are missing|--with-browser|brotli chromium|yes|brotli chromium"
  "a plain setup never installs the browser's packages|--|chromium npm|no|"
)

failed=0
passed=0
for c in "${cases[@]}"; do
  IFS='|' read -r name arg missing with_npm want <<<"$c"
  bin="$work/bin"
  rm -rf "$bin" "$work/apt.log"
  mkdir -p "$bin"
  ln -s "$(command -v grep)" "$bin/grep"
  # As root, so that no sudo is looked for whoever runs the test.
  printf '#!/bin/bash\necho 0\n' >"$bin/id"
  cat >"$bin/dpkg-query" <<EOF
#!/bin/bash
for m in $missing; do [[ \${!#} == "\$m" ]] && exit 1; done
echo "install ok installed"
EOF
  # The installs are logged; anything else apt is asked (the list refresh) is only allowed.
  cat >"$bin/apt-get" <<EOF
#!/bin/bash
if [[ \$1 == install ]]; then
  for a in "\$@"; do [[ \$a == -* || \$a == install ]] || echo "\$a"; done >>"$work/apt.log"
fi
EOF
  [[ $with_npm == yes ]] && printf '#!/bin/bash\n' >"$bin/npm"
  chmod +x "$bin/id" "$bin/dpkg-query" "$bin/apt-get"
  [[ $with_npm == yes ]] && chmod +x "$bin/npm"
  args=()
  [[ $arg == -- ]] || args=("$arg")
  out=$(PATH=$bin /bin/bash "$setup" "${args[@]}" 2>&1)
  status=$?
  got=""
  [[ -f $work/apt.log ]] && got=$(tr '\n' ' ' <"$work/apt.log" | sed 's/ $//')
  if [[ $status -ne 0 || $got != "$want" ]]; then
    echo "FAIL: $name: apt was asked for '$got', not '$want' (status $status)"
    [[ -n $out ]] && echo "$out" | sed 's/^/  /'
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
done
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
