#include "app/autoplay/Autopilot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "game/combatants/Enermy.h"
#include "game/combatants/Player.h"
#include "game/session/EnermyManager.h"
#include "game/session/GamesManager.h"
#include "game/weapons/Bullet.h"
#include "game/weapons/BulletManager.h"
#include "game/weapons/PropManager.h"

namespace voltwing::app {
namespace {

using engine::Vector2;
using engine::Vector3;

// A beam needs the press held past the fighter's two seconds.
constexpr float kChargeSeconds = 2.2f;
// A shot stroke: long enough to steer a little, short enough to fire several times a second.
// Like a person's, no two are quite the same length.
constexpr float kShortestStroke = 0.07f;
constexpr float kLongestStroke = 0.16f;
// A pause after each release, as a finger lifts between strokes.
constexpr int32_t kRestFrames = 1;
// A drag this far from the press point steers at full speed (the fighter reads 100 pixels).
constexpr float kFullDragPixels = 100;
// The enemies' shots fly at 8 to 20 units a second: a middle guess times their arrival.
constexpr float kShotSpeedGuess = 14;
// Shots further off in time than this are left for later.
constexpr float kThreatSeconds = 2.5f;
// The pilot commits to a direction for about this long before it looks again.
constexpr float kCommitSeconds = 0.6f;
// How near a shot may pass, per axis: the wings are three units wide, the hull half a unit high,
// with room for the shot's own size and a margin.
constexpr float kClearX = 2.4f;
constexpr float kClearY = 1.4f;
constexpr int32_t kEnemyShotLayer = Character::kEnemyLayer + 2;

// Sixteen ways to steer, written out: library sines may round differently between builds, and a
// seed must replay the same fight in every build.
constexpr float kC1 = 0.92387953f, kS1 = 0.38268343f, kD = 0.70710678f;
constexpr std::array<Vector2, 16> kCompass{{{1, 0},
                                            {kC1, kS1},
                                            {kD, kD},
                                            {kS1, kC1},
                                            {0, 1},
                                            {-kS1, kC1},
                                            {-kD, kD},
                                            {-kC1, kS1},
                                            {-1, 0},
                                            {-kC1, -kS1},
                                            {-kD, -kD},
                                            {-kS1, -kC1},
                                            {0, -1},
                                            {kS1, -kC1},
                                            {kD, -kD},
                                            {kC1, -kS1}}};

using Threat = Autopilot::Threat;

struct Target {
    Vector2 screen;
    bool boss = false;
};

// The fighter as the pilot sees it.
struct View {
    Vector3 at;
    Vector2 box;
    float speed = 0;
};

void AddThreat(const engine::Transform& shot, const Vector3& heading, const Vector3& fighter,
               std::vector<Threat>& out) {
    if (heading.z > -0.05f) return;
    const Vector3 from = shot.position();
    const float travel = (fighter.z - from.z) / heading.z;
    if (travel < -0.5f) return;
    const float seconds = travel / kShotSpeedGuess;
    if (seconds > kThreatSeconds) return;
    const Vector3 at = from + heading * travel;
    out.push_back({{at.x, at.y}, std::max(seconds, 0.0f)});
}

// Every enemy shot under way: a cluster's bullets ride their root, which sets their heading.
void ReadThreats(const Vector3& fighter, std::vector<Threat>& out) {
    out.clear();
    BulletManager* bullets = BulletManager::Instance();
    if (!bullets) return;
    engine::Transform* shots = bullets->transform();
    for (int32_t i = 0; i < shots->childCount(); ++i) {
        engine::Transform* root = shots->GetChild(i);
        engine::GameObject* object = root->gameObject();
        if (!object->activeSelf() || object->layer() != kEnemyShotLayer) continue;
        const Vector3 heading = root->forward();
        if (object->GetComponent<Bullet>()) AddThreat(*root, heading, fighter, out);
        for (int32_t k = 0; k < root->childCount(); ++k) {
            engine::Transform* child = root->GetChild(k);
            if (child->gameObject()->activeSelf() && child->gameObject()->GetComponent<Bullet>()) {
                AddThreat(*child, heading, fighter, out);
            }
        }
    }
}

// The nearest prop still ahead that the fighter's box can reach, as a point of its plane.
std::optional<Vector2> PropAhead(const View& view) {
    PropManager* props = PropManager::Instance();
    if (!props) return std::nullopt;
    std::optional<Vector2> best;
    float bestAhead = 0;
    for (const auto& entry : props->propList) {
        const engine::GameObject* prop = entry.Get();
        if (!prop || !prop->activeInHierarchy()) continue;
        const Vector3 p = prop->transform()->position();
        const float ahead = p.z - view.at.z;
        if (ahead < 1 || std::fabs(p.x) > view.box.x + 0.5f || std::fabs(p.y) > view.box.y + 0.5f) {
            continue;
        }
        if (!best || ahead < bestAhead) {
            best = Vector2{p.x, p.y};
            bestAhead = ahead;
        }
    }
    return best;
}

Vector2 Clamped(Vector2 p, const View& view) {
    return {std::clamp(p.x, -view.box.x, view.box.x), std::clamp(p.y, -view.box.y, view.box.y)};
}

// How badly the shots would hit the fighter holding `stick` from now on.
float Danger(const View& view, Vector2 stick, const std::vector<Threat>& threats) {
    const Vector2 from{view.at.x, view.at.y};
    float danger = 0;
    for (const Threat& threat : threats) {
        const float t = std::min(threat.seconds, kCommitSeconds);
        const Vector2 there = Clamped(from + stick * (view.speed * t), view);
        const float dx = (there.x - threat.crossing.x) / kClearX;
        const float dy = (there.y - threat.crossing.y) / kClearY;
        const float miss = std::sqrt(dx * dx + dy * dy);
        if (miss < 1) danger += (1 - miss) / (0.25f + threat.seconds);
    }
    return danger;
}

// The steering direction: out of the shots' paths first, then towards `goal`.
Vector2 Steer(const View& view, Vector2 goal, Vector2 previous,
              const std::vector<Threat>& threats) {
    const Vector2 from{view.at.x, view.at.y};
    // Straight at the goal, slowing as it comes near.
    Vector2 seek = (goal - from) / std::max(view.speed * 0.25f, 0.01f);
    seek = Vector2::ClampMagnitude(seek, 1);
    std::array<Vector2, kCompass.size() + 3> options;
    std::copy(kCompass.begin(), kCompass.end(), options.begin());
    options[kCompass.size()] = seek;
    options[kCompass.size() + 1] = previous;
    options[kCompass.size() + 2] = {0, 0};
    Vector2 best = seek;
    float bestCost = 0;
    bool first = true;
    const float reach = std::max(view.box.x, view.box.y);
    for (const Vector2& option : options) {
        const Vector2 soon = Clamped(from + option * (view.speed * 0.3f), view);
        float cost = Danger(view, option, threats) + 0.1f * Vector2::Distance(soon, goal) / reach;
        // Changing course costs a little, so the fighter does not waver between equals.
        if (Vector2::Distance(option, previous) > 0.01f) cost += 0.01f;
        if (first || cost < bestCost) {
            best = option;
            bestCost = cost;
            first = false;
        }
    }
    return best;
}

std::optional<Target> NearestOnScreen(const Player& fighter) {
    EnermyManager* enemies = EnermyManager::Instance();
    engine::Camera* camera = engine::Camera::main();
    if (!enemies || !camera) return std::nullopt;
    engine::GameObject* nearest = enemies->Nearest(fighter.gameObject());
    if (!nearest) return std::nullopt;
    const Enermy* enemy = nearest->GetComponent<Enermy>();
    const Vector3 at =
        enemy && enemy->targetP ? enemy->targetP->position() : nearest->transform()->position();
    const Vector3 p = camera->WorldToScreenPoint(at);
    if (p.z <= 0) return std::nullopt;
    return Target{{p.x, p.y}, enemy && enemy->isUniq};
}

// A press point on the screen, away from its edges so the drag stays on it.
Vector2 OnScreen(Vector2 p) {
    const auto w = static_cast<float>(engine::Screen::width());
    const auto h = static_cast<float>(engine::Screen::height());
    const float margin = kFullDragPixels * 1.5f;
    return {std::clamp(p.x, margin, std::max(margin, w - margin)),
            std::clamp(p.y, margin, std::max(margin, h - margin))};
}

}  // namespace

void Autopilot::Lift() {
    finger().Release();
    hand_ = Hand::Free;
    restFrames_ = kRestFrames;
}

void Autopilot::Fly() {
    const bool flying = sight::Flying();
    const Player* fighter = flying ? GamesManager::Instance()->GetPlayer() : nullptr;

    if (hand_ == Hand::Launching) {
        Lift();
        return;
    }
    if (hand_ == Hand::Stroking) {
        heldSeconds_ += engine::Time::deltaTime();
        if (!fighter || heldSeconds_ >= strokeSeconds_) {
            Lift();
            return;
        }
        View view{fighter->transform()->position(), fighter->movelimit, fighter->Speed};
        ReadThreats(view.at, threats_);
        const std::optional<Vector2> prop = PropAhead(view);
        stick_ = Steer(view, prop.value_or(Vector2{0, 0}), stick_, threats_);
        finger().MoveTo(anchor_ + stick_ * kFullDragPixels);
        return;
    }
    if (restFrames_ > 0) {
        --restFrames_;
        return;
    }
    if (TendEnding() || !fighter) return;
    if (std::optional<Vector2> missile = sight::ReadyMissileButton()) {
        finger().Press(*missile);
        hand_ = Hand::Launching;
        return;
    }
    std::optional<Target> target = NearestOnScreen(*fighter);
    if (!target) return;
    anchor_ = OnScreen(target->screen);
    finger().Press(anchor_);
    hand_ = Hand::Stroking;
    heldSeconds_ = 0;
    strokeSeconds_ =
        target->boss ? kChargeSeconds : choices().Range(kShortestStroke, kLongestStroke);
}

}  // namespace voltwing::app
