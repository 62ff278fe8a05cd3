#include "game/weapons/Bullets.h"

void Bullets::SetTarget(Character* t, float mv, float maxv, int32_t l, const std::string& name,
                        int32_t dg, int32_t eIndex) {
    (void)t, (void)mv, (void)maxv, (void)l, (void)name, (void)dg, (void)eIndex;
}
void Bullets::Update() {}
