// The fight scene "Main", the start scene: every manager of the fight, the camera rig, the
// scrolling track with its boss room and the HUD. Creation order matters where one manager's
// creation step reads another: analytics first, the enemy manager before the game manager.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "content/effects/EffectTemplates.h"
#include "content/fight/Combatants.h"
#include "content/fight/Hud.h"
#include "content/fight/SceneTrack.h"
#include "content/fight/SoundCues.h"
#include "content/fight/Weapons.h"
#include "content/scenes/MainScene.h"
#include "effects/EffectLibrary.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/render/Camera.h"
#include "engine/render/VirtualCamera.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/PhysicsRaycaster.h"
#include "framework/ComponentManager.h"
#include "framework/ResourceManager.h"
#include "framework/UIRoot.h"
#include "game/combatants/Enermy.h"
#include "game/combatants/Player.h"
#include "game/session/CameraFraming.h"
#include "game/session/CameraManager.h"
#include "game/session/CameraTarget.h"
#include "game/session/EnermyManager.h"
#include "game/session/GameAnaly.h"
#include "game/session/GamesManager.h"

namespace voltwing::content {
namespace {

using engine::GameObject;
using engine::Ref;
using engine::Transform;
using engine::Vector3;

[[noreturn]] void Lacks(const std::string& what) {
    throw std::runtime_error("the fight scene lacks " + what);
}

// A template by resource path that carries behaviour T, or an error naming the path.
template <typename T>
Ref<GameObject> RequireTemplate(const std::string& path) {
    if (!engine::Resources::Has(path)) Lacks("the template '" + path + "'");
    Ref<GameObject> t = engine::Resources::Load(path);
    if (!t) Lacks("the template '" + path + "'");
    if (!t->GetComponent<T>()) Lacks("the behaviour of the template '" + path + "'");
    return t;
}

// Templates and their parts that the fight reads every frame; checked before anything is made.
struct FightTemplates {
    Ref<GameObject> fighter;
    Ref<GameObject> enemy;
    Ref<GameObject> boss;
};

FightTemplates LoadTemplates(const FightTemplatePaths& paths) {
    FightTemplates t;
    t.fighter = RequireTemplate<Player>(paths.fighter);
    t.enemy = RequireTemplate<Enermy>(paths.enemy);
    t.boss = RequireTemplate<Enermy>(paths.boss);
    const Player* p = t.fighter->GetComponent<Player>();
    if (!p->center) Lacks("the camera centre 'center' of the template '" + paths.fighter + "'");
    if (!p->targetP) Lacks("the aim point of the template '" + paths.fighter + "'");
    if (!p->bullet) Lacks("the bullet of the template '" + paths.fighter + "'");
    for (const auto& [path, tpl] :
         {std::pair{paths.enemy, t.enemy}, std::pair{paths.boss, t.boss}}) {
        const Enermy* e = tpl->GetComponent<Enermy>();
        if (!e->targetP) Lacks("the aim point of the template '" + path + "'");
        bool armed = !e->bullets.empty();
        for (const auto& b : e->bullets) armed = armed && b;
        if (!armed) Lacks("the shots of the template '" + path + "'");
    }
    if (!t.boss->GetComponent<Enermy>()->deskPre) {
        Lacks("the thrown desk of the template '" + paths.boss + "'");
    }
    return t;
}

// Effects the session itself asks for by name.
void RequireEffects() {
    for (const char* name : {"SpeedLine"}) {
        bool known = false;
        for (const auto& n : EffectNames()) known = known || n == name;
        if (!known) Lacks(std::string("the effect template '") + name + "'");
    }
}

struct CameraRig {
    engine::Camera* camera = nullptr;
    engine::VirtualCamera* follow = nullptr;
};

// The main camera with its brain, the physics ray caster for pointer events on 3D objects and
// the shake source; the fighter's follow camera, which looks at the glided aim transform.
CameraRig BuildCameras() {
    CameraRig rig;
    GameObject* main = GameObject::Create("Main Camera");
    main->SetTag("MainCamera");
    rig.camera = main->AddComponent<engine::Camera>();
    rig.camera->fieldOfView = 60;
    rig.camera->farClipPlane = 1600;
    // A dusk sky, and fog of its horizon colour so the far track melts into it.
    auto sky = std::make_shared<engine::Material>("Skybox/Procedural");
    sky->name = "Sky";
    sky->SetColor("_SkyColor", {0.08f, 0.12f, 0.32f, 1});
    sky->SetColor("_HorizonColor", {0.55f, 0.45f, 0.6f, 1});
    sky->SetColor("_GroundColor", {0.1f, 0.08f, 0.14f, 1});
    rig.camera->skybox = sky;
    rig.camera->fogColor = {0.55f, 0.45f, 0.6f, 1};
    rig.camera->fogStart = 60;
    rig.camera->fogEnd = 420;
    main->transform()->SetPosition(kCameraOffset);
    main->AddComponent<engine::CameraBrain>();
    main->AddComponent<engine::PhysicsRaycaster>();

    GameObject* aim = GameObject::Create("CameraAim");
    aim->transform()->SetPosition({0, 0, 40});
    // Facing the aim from the start, as the follow camera will hold it: what the first frame
    // projects (the target panel) lands where the later frames put it.
    main->transform()->LookAt(*aim->transform());
    GameObject* follow = GameObject::Create("FollowCamera");
    rig.follow = follow->AddComponent<engine::VirtualCamera>();
    rig.follow->followOffset = kCameraOffset;
    rig.follow->damping = {0.3f, 0.3f, 0.3f};
    rig.follow->LookAt = Ref<Transform>(aim->transform());
    follow->AddComponent<CameraTarget>()->target = Ref<Transform>(aim->transform());
    // Portrait screens get a pose of their own; the portrait pose's defaults are set for the
    // fighter's 12 by 6 box about the origin, the enemies' approach and the floor at -14.
    auto* framing = follow->AddComponent<CameraFraming>();
    framing->follow = Ref<engine::VirtualCamera>(rig.follow);
    framing->camera = Ref<engine::Camera>(rig.camera);

    // A hit on the fighter must be felt: a jolt of about 30 pixels at 720 lines, gone in a third
    // of a second.
    auto* shake = follow->AddComponent<engine::ImpulseSource>();
    shake->amplitude = 0.9f;
    shake->duration = 0.3f;
    return rig;
}

}  // namespace

void BuildFight(const FightTemplatePaths& paths) {
    // Fail before anything is made: a half-built fight would break later, inside a frame.
    const FightTemplates templates = LoadTemplates(paths);
    RequireEffects();

    GameObject::Create("GameAnaly")->AddComponent<GameAnaly>();

    GameObject::Create("GameManager")->AddComponent<gk::GameManager>();
    gk::UIRoot::Create();
    GameObject::Create("ResourceManager")->AddComponent<gk::ResourceManager>();

    GameObject* events = GameObject::Create("EventSystem");
    events->AddComponent<engine::EventSystem>();
    events->AddComponent<engine::StandaloneInputModule>();

    const CameraRig rig = BuildCameras();
    CreateEffectManager();

    auto* enemies = GameObject::Create("EnermyManager")->AddComponent<EnermyManager>();
    enemies->enemyPres = {templates.enemy, templates.boss};
    // Enemies hold off far enough to be seen apart from the fighter, and still within range.
    enemies->limitz = kEnemyApproach;

    auto* games = GameObject::Create("GamesManager")->AddComponent<GamesManager>();
    games->playerPre = templates.fighter;
    games->bornPos = kBornPos;
    games->spBulletsNum = kSpecialRounds;
    // Props land within the fighter's reach rather than scattered over a field four times its
    // size. The x limit bounds their height as well as their side: the fighter's box reaches 6 up
    // and down, and touching a prop's 2.5-unit box adds about 1.5, so 7.5 puts every prop where
    // the fighter can take it and none in the sky above the track, behind the HUD's top labels.
    games->moveLimit = {7.5f, 40};
    games->cm = {Ref<engine::VirtualCamera>(rig.follow), {}};

    BackgroundManager* back = BuildTrack();
    CreateBulletManager();
    // Props ride the track, so they pass behind the fighter and go back to their pool.
    CreatePropManager(back->transform());
    // The shake goes through the impulse source on the follow camera.
    rig.follow->gameObject()->AddComponent<CameraManager>();

    HudSetup hud;
    hud.uiCamera = nullptr;
    for (int32_t rounds : kSpecialRounds) hud.pips = std::max(hud.pips, rounds);
    BuildHud(hud);
    AttachFightSounds();
}

namespace {

// The fight's scene, and the start scene, registers itself here at static initialisation; the
// executables link voltwing_content whole-archive so this file is kept although nothing calls it.
const bool registered = [] {
    engine::SceneManager::RegisterScene(kMainScene, [] { BuildFight(); });
    engine::SceneManager::SetStartScene(kMainScene);
    return true;
}();

}  // namespace
}  // namespace voltwing::content
