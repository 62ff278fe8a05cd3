// The UI pass: canvases' images and text, then the immediate-mode GUI, over the scene.
#include <algorithm>
#include <vector>

#include "engine/input/Input.h"
#include "engine/render/gl/detail/RendererState.h"

namespace engine::gl {

namespace {

// The fill triangles lie in a unit square, and each point is used twice: to place the vertex in
// the rectangle and to pick its texture coordinate. A half-filled image therefore shows half of
// its sprite, not the whole one squeezed.
void DrawImage(GLRenderer::State& s, const Image& image, const RectTransform& rt) {
    // The sprite's part of its texture in texture coordinates; solid colour without a sprite.
    Rect uv(0.5f, 0.5f, 0, 0);
    // With the zero-sized `uv` every vertex samples one point of the white texture, leaving just
    // image.color. This also holds when the sprite's texture has no id.
    GLuint texture = s.white;
    if (!image.sprite.empty()) {
        const Sprite sprite = Textures::FindSprite(image.sprite);
        const auto& t = s.Texture(sprite.texture);
        if (t.id) {
            texture = t.id;
            const auto w = static_cast<float>(t.width), h = static_cast<float>(t.height);
            // Texels become fractions of the texture: x 32 and width 64 in a texture 128 wide give
            // u from 0.25 to 0.75. A sprite rectangle without area means the whole texture.
            uv = sprite.rect.width > 0 && sprite.rect.height > 0
                     ? Rect(sprite.rect.x / w, sprite.rect.y / h, sprite.rect.width / w,
                            sprite.rect.height / h)
                     : Rect(0, 0, 1, 1);
        }
    }
    s.UseTexture(texture);
    Vector2 c[4];  // bottom-left, top-left, top-right, bottom-right
    rt.GetScreenCorners(c);
    // One corner and two edge vectors, so a turned rectangle is followed too; t = (1, 1) lands on
    // o + ux + uy, the top-right corner.
    const Vector2 o = c[0], ux = c[3] - c[0], uy = c[1] - c[0];
    std::vector<Vector2> tris = ImageFillTriangles(image);
    for (const Vector2& t : tris) {
        Vector2 q = o + ux * t.x + uy * t.y;
        s.Vertex({q.x, q.y, 0}, uv.x + t.x * uv.width, uv.y + t.y * uv.height, image.color);
    }
}

}  // namespace

void DrawUI(GLRenderer::State& s, World& world, GLRenderer::FrameStats& stats) {
    const auto w = static_cast<float>(Screen::width());
    const auto h = static_cast<float>(Screen::height());
    // With no depth test, drawing order alone decides what covers what, so the GUI commands come
    // after the canvases. Without culling, a mirrored rectangle still shows although its triangles
    // wind the other way.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // One unit is one pixel, with (0,0) at the bottom-left of the screen.
    s.Begin(Matrix4x4::Ortho(0, w, 0, h, -1, 1));

    if (auto* ui = world.FindSystem<UISystem>()) {
        for (Graphic* g : ui->GraphicsInDrawOrder()) {
            RectTransform* rt = g->rectTransform();
            if (!rt) continue;
            if (auto* image = dynamic_cast<Image*>(g)) {
                DrawImage(s, *image, *rt);
                ++stats.graphics;
            } else if (auto* text = dynamic_cast<Text*>(g)) {
                // The absolute value keeps the size positive under a mirrored scale: fontSize 14
                // at scale -2 gives 28.
                const float size =
                    static_cast<float>(text->fontSize) * std::fabs(rt->screenMap().scale.y);
                const Rect area = rt->screenRect();
                if (text->outlineColor.a > 0) {
                    // Eight copies of the text, shifted all round, under the text itself.
                    const float d = std::max(1.0f, std::round(size / 16));
                    // The shift grows with the text: size 40 gives 40 / 16 = 2.5, rounded to 3
                    // pixels, while sizes below 24 stay at 1.
                    for (int dx = -1; dx <= 1; ++dx) {
                        for (int dy = -1; dy <= 1; ++dy) {
                            if (dx == 0 && dy == 0) continue;
                            const Rect shifted(area.x + d * static_cast<float>(dx),
                                               area.y + d * static_cast<float>(dy), area.width,
                                               area.height);
                            s.DrawText(text->text, shifted, size, text->alignment,
                                       text->outlineColor, true);
                        }
                    }
                }
                s.DrawText(text->text, area, size, text->alignment, text->color, true);
                ++stats.graphics;
            }
        }
    }

    if (auto* gui = world.FindSystem<GUISystem>()) {
        const Vector2 pointer =
            GUI::ScreenToGUIPoint({world.GetSystem<engine::InputSystem>().mousePosition().x,
                                   world.GetSystem<engine::InputSystem>().mousePosition().y});
        const bool held = world.GetSystem<engine::InputSystem>().GetMouseButton(0);
        constexpr float kGuiText = 16;
        // The flip below puts a rectangle at y 10 with height 30 on a screen 600 high at 600 - 10
        // - 30 = 560, its bottom edge.
        for (const GUICommand& cmd : gui->commands()) {
            // GUI rectangles run from the top-left downwards.
            Rect r(cmd.rect.x, h - cmd.rect.y - cmd.rect.height, cmd.rect.width, cmd.rect.height);
            Color textColor = cmd.color;
            if (cmd.kind == GUICommand::Kind::Label) {
                s.DrawText(cmd.text, r, kGuiText, TextAnchor::UpperLeft, textColor, true);
            } else {
                // Tests the unflipped cmd.rect, since `pointer` was converted to GUI coordinates
                // as well; `r` would be the wrong space.
                bool hot = cmd.kind == GUICommand::Kind::Button && cmd.rect.Contains(pointer);
                // A button is lighter under the pointer and darker while the mouse button is held
                // there; boxes and other buttons keep 0.24.
                float shade = hot ? (held ? 0.16f : 0.34f) : 0.24f;
                s.UseTexture(s.white);
                s.Rect2D(r, Multiply({0.9f, 0.9f, 0.9f, 0.8f}, cmd.color));
                // Set in by one pixel on each side, so the lighter rectangle beneath shows as a
                // border.
                s.Rect2D({r.x + 1, r.y + 1, r.width - 2, r.height - 2},
                         Multiply({shade, shade, shade, 0.85f}, cmd.color));
                TextAnchor anchor = cmd.kind == GUICommand::Kind::Button ? TextAnchor::MiddleCenter
                                                                         : TextAnchor::UpperCenter;
                s.DrawText(cmd.text, {r.x + 4, r.y + 2, r.width - 8, r.height - 4}, kGuiText,
                           anchor, textColor, true);
            }
            ++stats.guiCommands;
        }
    }
    // Has to come before blending is switched off, or vertices still waiting would be drawn
    // without it. Depth test and culling remain disabled after the pass.
    s.Flush();
    glDisable(GL_BLEND);
}

}  // namespace engine::gl
