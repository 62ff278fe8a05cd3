#pragma once
// The player's fighter: turns the primary pointer into shots (tap), steering (drag like a
// virtual stick) and the charged beam (hold), picks and faces its target, keeps the HUD's target
// panel current and launches missiles on the HUD's request.
#include <vector>

#include "engine/render/VirtualCamera.h"
#include "game/combatants/Character.h"

class Beam;

class Player : public Character {
public:
    // Element 0: the follow camera, set by the game manager at spawn; element 1: switched off by
    // ResetCamera.
    std::vector<engine::Ref<engine::VirtualCamera>> cm =
        std::vector<engine::Ref<engine::VirtualCamera>>(2);
    float inPressStatusTime = 0.2f;         // holding this long shows the beam charge
    float inPressTime = 2;                  // holding this long makes the release fire the beam
    engine::Ref<engine::Transform> center;  // the follow camera's target
    engine::Ref<Beam> beam;
    bool isCanShoot = false;  // the press has not moved more than a pixel from its start
    float pressTime = 0;
    engine::Vector2 startTouchPos{0, 0};
    engine::Ref<engine::Transform> beamPos;  // the muzzle is put here every frame
    int32_t beamDamage = 200;
    engine::Ref<engine::GameObject> Daodan;
    float updateTargetTime = 0.5f;
    std::vector<engine::Ref<engine::GameObject>> daodanPrefList;  // missile launchers

    void Start() override;
    void Update() override;

    // The per-frame input and targeting step (Update runs it before DoInUpdate).
    void DoInPlayerUpdate();
    // The current target's scene object, or null.
    engine::GameObject* GetLookAtEnemy() const;
    // Whether the pointer is over a UI control. With no touch this frame it asks about the mouse.
    bool IsPointUI();
    // Launches one missile per launcher, spread over the enemies present (the HUD's button).
    void CreateDaodan();
    void ResetCamera();

    void CreateBullet() override;
    void DoInMove() override;
    void DoInHitting() override;
    void DoInDying() override;

private:
    // One bullet of the current kind from the muzzle at `target` (which may be null); whether
    // one was made.
    bool FireAt(Character* target);
    // Whether the primary pointer is over a UI control now (no memory of earlier frames).
    bool PointerOverControl() const;

    bool isInPressJ = false;
    int32_t cindex = 0;
    bool isTouchingUI = false;
    bool inBeam = false;
    float cutBeamTime = 0;
};
