// The fight HUD on a 1920 x 1080 reference canvas. Only the two controls (missile button, retry)
// and the ending banner take pointer hits: everything else lets taps through to the fight, which
// treats a press over UI as a press on a control.
#include "content/fight/Hud.h"

#include <optional>
#include <string>

#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "game/hud/HudLayout.h"
#include "game/looks/FightLooks.h"

namespace voltwing::content {
namespace {

using namespace engine;

const Color kPanel(0.05f, 0.07f, 0.12f, 0.55f);
const Color kHp(0.25f, 0.9f, 0.45f);
const Color kEnemyHp(0.95f, 0.3f, 0.25f);
const Color kAccent(1.0f, 0.8f, 0.2f);
// Around every label, so it reads over the bright sky, props and flashes as well as the track.
const Color kOutline(0.02f, 0.03f, 0.07f, 0.9f);

// No HUD text is under 2.5 mm tall on the screen: capitals are 0.73 of the font's size, and the
// smallest text is 32 canvas units (the target panel's shrinks to 0.6 of 54).
constexpr float kSmallestText = 32;
constexpr float kCapitalMillimetres = 2.5f;
constexpr float kCapitalHeight = 0.73f;

RectTransform* Place(GameObject* object, Vector2 anchor, Vector2 pivot, Vector2 position,
                     Vector2 size) {
    auto* rect = object->GetComponent<RectTransform>();
    rect->anchorMin = anchor;
    rect->anchorMax = anchor;
    rect->pivot = pivot;
    rect->anchoredPosition = position;
    rect->sizeDelta = size;
    return rect;
}

void Stretch(GameObject* object) {
    auto* rect = object->GetComponent<RectTransform>();
    rect->anchorMin = {0, 0};
    rect->anchorMax = {1, 1};
    rect->sizeDelta = {0, 0};
}

Image* AddImage(GameObject* object, const Color& color, std::string sprite = {}, bool hit = false) {
    auto* image = object->AddComponent<Image>();
    image->color = color;
    image->sprite = std::move(sprite);
    image->raycastTarget = hit;
    return image;
}

Text* Label(Transform* parent, std::string name, std::string text, Vector2 anchor, Vector2 pivot,
            Vector2 position, Vector2 size, int32_t fontSize, TextAnchor alignment) {
    GameObject* object = CreateUIObject(std::move(name), parent);
    Place(object, anchor, pivot, position, size);
    auto* label = object->AddComponent<Text>();
    label->text = std::move(text);
    label->fontSize = fontSize;
    label->alignment = alignment;
    label->raycastTarget = false;
    label->outlineColor = kOutline;
    return label;
}

using Placement = HudLayout::Placement;

// Where `rect` goes on a narrow canvas (a portrait phone's, about 580 units across) and, if
// given, on a low one (a landscape phone's, about 580 units high).
void Narrow(HudLayout& layout, RectTransform* rect, const Placement& narrow,
            std::optional<Placement> low = {}) {
    layout.entries.push_back({Ref<RectTransform>(rect), narrow, low, {}});
}
void Narrow(HudLayout& layout, Graphic* graphic, const Placement& narrow) {
    Narrow(layout, graphic->rectTransform(), narrow);
}

// A bar on a dimmed track; the bar grows from its left end. Answers the bar.
RectTransform* Bar(Transform* parent, const std::string& name, Vector2 anchor, Vector2 position,
                   float width, const Color& color) {
    GameObject* track = CreateUIObject(name + "Track", parent);
    Place(track, anchor, {0, 0.5f}, position, {width, 35});
    AddImage(track, kPanel);
    GameObject* bar = CreateUIObject(name, track->transform());
    RectTransform* rect = Place(bar, {0, 0.5f}, {0, 0.5f}, {0, 0}, {width, 35});
    AddImage(bar, color);
    return rect;
}

enum class When { AtOnce, AfterTheUpdates };

// A button face that runs `action` of the HUD on a click, at once or after this frame's updates.
Button* Control(GameObject* object, const Color& color, std::string sprite, MainUI& ui,
                void (MainUI::*action)(), When when = When::AtOnce) {
    Image* face = AddImage(object, color, std::move(sprite), true);
    auto* control = object->AddComponent<Button>();
    control->targetGraphic = Ref<Graphic>(face);
    Ref<MainUI> hud(&ui);
    control->onClick.AddPersistentListener([hud, action, when] {
        MainUI* h = hud.Get();
        if (!h) return;
        if (when == When::AtOnce) {
            (h->*action)();
            return;
        }
        h->Invoke(
            [hud, action] {
                if (MainUI* later = hud.Get()) (later->*action)();
            },
            0);
    });
    return control;
}

void BuildTopBar(MainUI& ui, Transform* canvas, HudLayout& layout) {
    const Vector2 topLeft{0, 1}, top{0.5f, 1}, topRight{1, 1};
    ui.levelLabel = Ref<Text>(Label(canvas, "Level", "Level 0", topLeft, {0, 1}, {40, -30},
                                    {360, 70}, 48, TextAnchor::MiddleLeft));
    ui.timeLabel = Ref<Text>(Label(canvas, "Time", "300", top, {0.5f, 1}, {0, -30}, {240, 70}, 56,
                                   TextAnchor::MiddleCenter));
    ui.coinLabel = Ref<Text>(Label(canvas, "Coins", "0", topRight, {1, 1}, {-40, -30}, {200, 60},
                                   40, TextAnchor::MiddleRight));
    ui.numLabel = Ref<Text>(Label(canvas, "Enemies", "0", topRight, {1, 1}, {-40, -100}, {200, 60},
                                  40, TextAnchor::MiddleRight));
    // The labels show bare numbers; these say what they count.
    Text* coins = Label(canvas, "CoinsCaption", "Coins", topRight, {1, 1}, {-250, -30}, {220, 60},
                        32, TextAnchor::MiddleRight);
    Text* enemies = Label(canvas, "EnemiesCaption", "Enemies", topRight, {1, 1}, {-250, -100},
                          {220, 60}, 32, TextAnchor::MiddleRight);

    // Narrow: the level and the countdown share the top row, the coins and the enemies the next.
    const auto left = TextAnchor::MiddleLeft, right = TextAnchor::MiddleRight;
    Narrow(layout, ui.levelLabel.Get(), {topLeft, {0, 1}, {30, -20}, {300, 64}, {1, 1}, 0, left});
    Narrow(layout, ui.timeLabel.Get(), {topRight, {1, 1}, {-30, -20}, {200, 64}, {1, 1}, 0, right});
    Narrow(layout, coins, {topLeft, {0, 1}, {30, -90}, {120, 50}, {1, 1}, 0, left});
    Narrow(layout, ui.coinLabel.Get(), {topLeft, {0, 1}, {150, -90}, {130, 50}, {1, 1}, 0, left});
    Narrow(layout, enemies, {topRight, {1, 1}, {-100, -90}, {170, 50}, {1, 1}, 0, right});
    Narrow(layout, ui.numLabel.Get(), {topRight, {1, 1}, {-30, -90}, {70, 50}, {1, 1}, 0, right});
}

void BuildHitPoints(MainUI& ui, Transform* canvas, HudLayout& layout) {
    const Vector2 bottomLeft{0, 0};
    Label(canvas, "HPCaption", "HP", bottomLeft, {0, 0}, {40, 90}, {80, 50}, 32,
          TextAnchor::MiddleLeft);
    ui.hpLabel = Ref<Text>(Label(canvas, "HP", "0", bottomLeft, {0, 0}, {120, 90}, {200, 50}, 40,
                                 TextAnchor::MiddleLeft));
    ui.hpRT = Ref<RectTransform>(Bar(canvas, "HPBar", bottomLeft, {40, 60}, 500, kHp));
    // Narrow: the bar's track at half its length leaves room for the missile button.
    auto* track = ui.hpRT->transform()->parent()->gameObject()->GetComponent<RectTransform>();
    Narrow(layout, track, {bottomLeft, {0, 0.5f}, {40, 60}, {500, 35}, {0.52f, 1}, 0, {}},
           Placement{bottomLeft, {0, 0.5f}, {40, 60}, {500, 35}, {0.7f, 1}, 0, {}});
}

void BuildSpecialRounds(MainUI& ui, Transform* canvas, int32_t pips, HudLayout& layout) {
    GameObject* panel = CreateUIObject("SpecialRounds", canvas);
    Place(panel, {0, 0}, {0, 0}, {40, 140}, {560, 120});
    AddImage(panel, kPanel);
    // It swells when a pickup fills it.
    panel->AddComponent<PanelPulse>();
    ui.bulletsObj = Ref<GameObject>(panel);

    GameObject* gun = CreateUIObject("Gun", panel->transform());
    Place(gun, {0, 0.5f}, {0, 0.5f}, {10, 0}, {100, 100});
    ui.gun = Ref<Image>(AddImage(gun, Color::white));
    ui.gunSp = {"GunPlain", "GunSpread", "GunExplosive", "GunHuge"};

    ui.bulletsLabel = Ref<Text>(Label(panel->transform(), "Rounds", "0", {0, 0.5f}, {0, 0.5f},
                                      {120, 20}, {120, 50}, 36, TextAnchor::MiddleLeft));
    for (int32_t i = 0; i < pips; ++i) {
        GameObject* pip = CreateUIObject("Pip" + std::to_string(i), panel->transform());
        Place(pip, {0, 0.5f}, {0, 0.5f}, {120.0f + 28.0f * static_cast<float>(i), -30}, {20, 20});
        AddImage(pip, kAccent, "Round");
        ui.bullets.emplace_back(pip);
    }
    // Narrow: under the top rows, out of the way of the fighter, which flies low on a tall screen;
    // at its own scale, which its pulse swells from.
    // Low: under the level, clear of the countdown, leaving the middle of the screen to the fight.
    Narrow(layout, panel->GetComponent<RectTransform>(),
           {{0, 1}, {0, 1}, {30, -150}, {520, 120}, {1, 1}, 0, {}},
           Placement{{0, 1}, {0, 1}, {40, -110}, {440, 120}, {1, 1}, 0, {}});
    panel->SetActive(false);
}

// Hovers over the target: a child of the canvas itself, anchored at its centre, since its
// position is a point of the canvas rectangle.
void BuildTargetPanel(MainUI& ui, Transform* canvas) {
    GameObject* panel = CreateUIObject("TargetHP", canvas);
    // Slim, so that it marks the target without hiding the boss under it; its number is large
    // enough to read at the 0.6 an ordinary enemy's panel is shown at.
    Place(panel, {0.5f, 0.5f}, {0.5f, 0}, {0, 0}, {320, 94});
    ui.enemyhpLabel = Ref<Text>(Label(panel->transform(), "TargetHPLabel", "0", {0.5f, 1},
                                      {0.5f, 1}, {0, 0}, {300, 64}, 54, TextAnchor::MiddleCenter));
    RectTransform* bar = Bar(panel->transform(), "TargetHPBar", {0, 0}, {10, 14}, 300, kEnemyHp);
    // The HUD keeps its bars 35 high: the track is squashed instead.
    bar->transform()->parent()->SetLocalScale({1, 0.4f, 1});
    ui.enemyhpRT = Ref<RectTransform>(bar);
    panel->SetActive(false);

    GameObject* aim = CreateUIObject("Aim", canvas);
    ui.aim = Ref<RectTransform>(Place(aim, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {64, 64}));
}

void BuildMissileButton(MainUI& ui, Transform* canvas, HudLayout& layout) {
    GameObject* button = CreateUIObject("MissileButton", canvas);
    Place(button, {1, 0}, {1, 0}, {-60, 60}, {200, 200});
    ui.missileBtn =
        Ref<Button>(Control(button, kPanel, "MissileButton", ui, &MainUI::ClickMissile));

    GameObject* progress = CreateUIObject("MissileProgress", button->transform());
    Stretch(progress);
    Image* fill = AddImage(progress, kAccent, "MissileProgress");
    fill->type = Image::Type::Filled;
    fill->fillMethod = Image::FillMethod::Radial360;
    ui.btnProgress = Ref<Image>(fill);

    GameObject* light = CreateUIObject("MissileReady", button->transform());
    Place(light, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {240, 240});
    AddImage(light, Color(1, 1, 0.6f, 0.5f), "Glow");
    ui.showLight = Ref<GameObject>(light);

    Label(button->transform(), "MissileLabel", "Missile", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0},
          {200, 60}, 32, TextAnchor::MiddleCenter);
    Narrow(layout, button->GetComponent<RectTransform>(),
           {{1, 0}, {1, 0}, {-30, 40}, {200, 200}, {1, 1}, 0, {}});
}

void BuildEndingBanner(MainUI& ui, Transform* canvas, HudLayout& layout) {
    GameObject* banner = CreateUIObject("EndingBanner", canvas);
    Stretch(banner);
    // Covers the screen, so a tap while it shows never reaches the fight.
    AddImage(banner, Color(0, 0, 0, 0.6f), {}, true);
    Text* title = Label(banner->transform(), "EndingTitle", "Game Over", {0.5f, 0.5f}, {0.5f, 0.5f},
                        {0, 120}, {900, 140}, 96, TextAnchor::MiddleCenter);
    Narrow(layout, title, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 120}, {560, 140}, {1, 1}, 80, {}});

    GameObject* retry = CreateUIObject("RetryButton", banner->transform());
    Place(retry, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -100}, {360, 120});
    // The click comes with the release, before the fighters' updates: retrying then would hide
    // the banner and start level 1 first, and the old and the new fighter would both take the
    // release for a shot. After the updates the release has landed on the banner and fired nothing.
    Control(retry, kAccent, "RetryButton", ui, &MainUI::RetryGame, When::AfterTheUpdates);
    // Dark on the bright face, so it reads at a glance.
    Text* retryLabel = Label(retry->transform(), "RetryLabel", "Retry", {0.5f, 0.5f}, {0.5f, 0.5f},
                             {0, 0}, {360, 120}, 56, TextAnchor::MiddleCenter);
    retryLabel->color = Color(0.12f, 0.08f, 0.02f);
    retryLabel->outlineColor = Color(0, 0, 0, 0);
    ui.endingBanel = Ref<GameObject>(banner);
}

}  // namespace

MainUI* BuildHud(const HudSetup& setup) {
    GameObject* canvasObject = CreateUIObject("HUD");
    auto* canvas = canvasObject->AddComponent<Canvas>();
    if (setup.uiCamera) {
        canvas->renderMode = Canvas::RenderMode::ScreenSpaceCamera;
        canvas->worldCamera = Ref<Camera>(setup.uiCamera);
    }
    canvas->referenceResolution = {1920, 1080};
    canvas->minUnitMillimetres = kCapitalMillimetres / kCapitalHeight / kSmallestText;
    auto* ui = canvasObject->AddComponent<MainUI>();
    // The fight's enemies are a few units tall: the panel floats just above them.
    ui->enemyOffsetHeight = 3;
    ui->uiCamera = canvas->worldCamera;
    ui->canvasTrans = Ref<RectTransform>(canvasObject->GetComponent<RectTransform>());

    auto* layout = canvasObject->AddComponent<HudLayout>();
    layout->canvas = ui->canvasTrans;

    Transform* root = canvasObject->transform();
    BuildTopBar(*ui, root, *layout);
    BuildHitPoints(*ui, root, *layout);
    BuildSpecialRounds(*ui, root, setup.pips, *layout);
    BuildTargetPanel(*ui, root);
    BuildMissileButton(*ui, root, *layout);
    BuildEndingBanner(*ui, root, *layout);
    return ui;
}

}  // namespace voltwing::content
