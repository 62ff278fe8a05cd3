#!/usr/bin/env bash
# scripts/check-layers.py refuses an include against the layer order, a detail/ header from
# another folder and the GL backend from above the engine, and lets the includes that follow the
# table pass. Each case writes one file with one include into a tree of its own, runs the check on
# that tree and compares its status (and, for a refusal, the file and line it names). The last
# case runs it on the repository itself, which must pass.
set -uo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
check=$repo/scripts/check-layers.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each case: a name, the file written, the header it includes, and the status wanted (1 refused).
cases=(
  "the engine's core including the game is refused|engine/core/Clock.h|game/weapons/Bullet.h|1"
  "the core including input, above it in the engine, is refused|engine/core/World.h|engine/input/Input.h|1"
  "render including the UI, above it in the engine, is refused|engine/render/Texture.h|engine/ui/Canvas.h|1"
  "physics and render, one row of the engine, may not include each other|engine/physics/Body.cpp|engine/render/Camera.h|1"
  "the framework including the network service above it is refused|framework/ComponentManager.cpp|network/HttpComponent.h|1"
  "the effect library including the services beside it is refused|effects/Effect.cpp|framework/Logger.h|1"
  "the game including its own effect kinds above it is refused|game/weapons/Bullet.cpp|effects/game/BulletEffect.h|1"
  "the collector including the game is refused|collector/Report.cpp|game/hud/MainUI.h|1"
  "another folder's detail header is refused|game/weapons/Bullet.cpp|engine/physics/detail/WorldImpl.h|1"
  "the GL backend from the game is refused|game/hud/MainUI.cpp|engine/render/gl/GLRenderer.h|1"
  "a framework test including the network service is refused|tests/framework/RegistryTest.cpp|network/HttpComponent.h|1"
  "the UI including render below it passes|engine/ui/Canvas.h|engine/render/Camera.h|0"
  "the game effects including the game pass|effects/game/BulletEffect.cpp|game/weapons/Bullet.h|0"
  "the engine's own detail header from another engine folder passes|engine/ui/Events.cpp|engine/core/detail/ComponentCast.h|0"
  "the engine's tests may include its detail headers|tests/engine/platform/CryptoTest.cpp|engine/platform/detail/PortableDigest.h|0"
  "the app may include the GL backend|app/WindowedRunner_native.cpp|engine/render/gl/GLRenderer.h|0"
  "a header beside the source is found there|tests/game/BulletTest.cpp|WeaponTestScene.h|0"
)

failed=0
passed=0
for c in "${cases[@]}"; do
  IFS='|' read -r name file header want <<<"$c"
  tree=$work/tree
  rm -rf "$tree"
  mkdir -p "$tree/$(dirname "$file")" "$tree/$(dirname "$header")"
  printf '#pragma once\n' >"$tree/$header"
  [[ $header == */* ]] || printf '#pragma once\n' >"$tree/$(dirname "$file")/$header"
  printf '// A fixture.\n#include <vector>\n\n#include "%s"\n' "$header" >"$tree/$file"
  out=$(python3 "$check" --root "$tree" 2>/dev/null)
  status=$?
  if [[ $status -ne $want || ($want -eq 1 && $out != "$file:4: "*) ]]; then
    echo "FAIL: $name: status $status, not $want"
    [[ -n $out ]] && echo "$out" | sed 's/^/  /'
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
done

if out=$(python3 "$check" --root "$repo" 2>&1); then
  passed=$((passed + 1))
else
  echo "FAIL: the repository's own includes follow the table"
  echo "$out" | sed 's/^/  /'
  failed=$((failed + 1))
fi
echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
