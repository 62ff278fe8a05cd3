#pragma once
// The immediate-mode GUI of the OnGUI pass, which runs every frame with or without a renderer.
// Coordinates are screen pixels with the origin at the top-left and y growing downwards.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Rect.h"
#include "engine/core/World.h"

namespace engine {

struct GUICommand {
    enum class Kind : int32_t { Label, Button, Box };
    Kind kind = Kind::Label;
    Rect rect;
    std::string text;
    Color color = Color::white;
};

class GUI {
public:
    // True in the frame of a click on it: the release frame of mouse button 0 (or the first
    // touch) inside the rectangle, after a press that was inside it too.
    static bool Button(const Rect& rect, std::string_view text);
    static void Label(const Rect& rect, std::string_view text);
    static void Box(const Rect& rect, std::string_view text);
    // Tint of what is drawn after it is set, for this frame.
    static void SetColor(const Color& color);

    // What was drawn this frame, for the drawing backend.
    static const std::vector<GUICommand>& commands();
    // Screen pixels (bottom-left origin) to GUI pixels (top-left origin), and back.
    static Vector2 ScreenToGUIPoint(const Vector2& screen);
};

// Pointer state of the GUI pass, taken just before it.
class GUISystem final : public WorldSystem {
public:
    explicit GUISystem(World& world);
    void OnBeforeGUI() override;

    bool Clicked(const Rect& rect) const;
    void Record(GUICommand command);
    const std::vector<GUICommand>& commands() const { return commands_; }
    Color color = Color::white;

private:
    void Sample();
    World& world_;
    std::vector<GUICommand> commands_;
    Vector2 pointer_;
    Vector2 pressAt_;
    bool pressed_ = false;  // a press happened and has not yet been released
    bool releasedNow_ = false;
};

}  // namespace engine
