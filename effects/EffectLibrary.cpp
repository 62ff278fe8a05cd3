/*
 * Looks up effect templates by name. Both failures return null but log different lines: one for a
 * name without an entry, one for an entry whose template is unset or gone.
 */
#include "effects/EffectLibrary.h"

#include <fmt/format.h>

#include "engine/core/Debug.h"

namespace EffectControl {

Effect* EffectLibrary::GetEffectGameObject(const std::string& name) const {
    const engine::Ref<Effect>* entry = library.Find(name);
    if (!entry) {
        engine::Debug::Log(fmt::format("Effect name \"{0}\" not exist", name));
        return nullptr;
    }
    Effect* effect = entry->Get();
    if (!effect) {
        engine::Debug::Log(fmt::format("The effect named \"{0}\" is null", name));
        return nullptr;
    }
    return effect;
}

}  // namespace EffectControl
