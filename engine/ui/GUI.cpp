/*
 * Turns Button, Label and Box calls into a per-frame command list, and answers Button clicks from
 * pointer state sampled before the pass. The static calls go to the current world's GUISystem,
 * whose OnBeforeGUI has to run ahead of them each frame to drop the old list and refresh that
 * state.
 */
#include "engine/ui/GUI.h"

#include "engine/input/Input.h"
#include "engine/render/Screen.h"

namespace engine {

namespace {
GUISystem& State() {
    return World::Get().GetSystem<GUISystem>();
}
}  // namespace

GUISystem::GUISystem(World& world) : world_(world) {
    // Made on the first GUI call, maybe mid-frame: take this frame's pointer state now.
    Sample();
}

void GUISystem::Sample() {
    const InputSystem& in = world_.GetSystem<engine::InputSystem>();
    Vector3 m = in.mousePosition();
    pointer_ = GUI::ScreenToGUIPoint({m.x, m.y});
    releasedNow_ = false;
    if (in.GetMouseButtonDown(0)) {
        pressed_ = true;
        pressAt_ = pointer_;
    }
    if (in.GetMouseButtonUp(0)) {
        // Handling the press first lets a press and release within one sample count as a click; a
        // release without a recorded press does not.
        releasedNow_ = pressed_;
        pressed_ = false;
    }
}

void GUISystem::OnBeforeGUI() {
    commands_.clear();
    color = Color::white;
    Sample();
}

bool GUISystem::Clicked(const Rect& rect) const {
    return releasedNow_ && rect.Contains(pressAt_) && rect.Contains(pointer_);
}

void GUISystem::Record(GUICommand command) {
    commands_.push_back(std::move(command));
}

bool GUI::Button(const Rect& rect, std::string_view text) {
    GUISystem& s = State();
    s.Record({GUICommand::Kind::Button, rect, std::string(text), s.color});
    return s.Clicked(rect);
}

void GUI::Label(const Rect& rect, std::string_view text) {
    GUISystem& s = State();
    s.Record({GUICommand::Kind::Label, rect, std::string(text), s.color});
}

void GUI::Box(const Rect& rect, std::string_view text) {
    GUISystem& s = State();
    s.Record({GUICommand::Kind::Box, rect, std::string(text), s.color});
}

void GUI::SetColor(const Color& color) {
    State().color = color;
}

const std::vector<GUICommand>& GUI::commands() {
    return State().commands();
}

Vector2 GUI::ScreenToGUIPoint(const Vector2& screen) {
    // At height 600, y 100 becomes 500 and 500 becomes 100 again, so the same flip works both
    // ways.
    return {screen.x, static_cast<float>(Screen::height()) - screen.y};
}

}  // namespace engine
