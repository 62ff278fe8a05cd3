#pragma once
// Input events taken from the window system's callbacks, handed over at the world's input sample.
#include <vector>

#include "engine/input/Input.h"

namespace engine::detail {

class QueuedInput final : public IInputSource {
public:
    void Push(const InputEvent& e) { queued_.push_back(e); }
    void Poll(std::vector<InputEvent>& out) override {
        out.insert(out.end(), queued_.begin(), queued_.end());
        queued_.clear();
    }

private:
    std::vector<InputEvent> queued_;
};

}  // namespace engine::detail
