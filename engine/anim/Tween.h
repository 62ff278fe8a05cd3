#pragma once
// Tweens: values driven from a start to an end over time, stepped after the routines of each
// frame. A tween with a target (a transform, or an object linked with SetTarget) ends quietly —
// no setter, no callback — once that target is destroyed.
//
//   Tween::LocalMove(transform, to, 0.5f).SetEase(Ease::OutQuad).OnComplete([] { ... });
//
// Start values are read when the tween begins, after its delay. The default ease is OutQuad.
// A tween is first stepped in the frame after the one it was started in, wherever in the frame
// that was, so that it lasts its whole duration of game time.
#include <functional>
#include <memory>
#include <vector>

#include "engine/anim/Ease.h"
#include "engine/core/Math.h"
#include "engine/core/World.h"

namespace engine {

enum class PathType : int32_t { Linear, CatmullRom };
// Full3D orients along the path in every axis; TopDown2D keeps the object level (yaw only).
enum class PathMode : int32_t { Full3D, TopDown2D };

namespace anim_detail {
struct TweenCore;
}

// A handle to a running tween; copies refer to the same tween. An empty handle ignores every
// call.
class Tween {
public:
    Tween() = default;

    // Calls `setter` with values from `from` to `to`.
    static Tween Float(float from, float to, float duration, std::function<void(float)> setter);
    static Tween LocalMove(Transform* target, const Vector3& to, float duration);
    static Tween Move(Transform* target, const Vector3& to, float duration);
    // Turns the local rotation to the given Euler angles the shortest way.
    static Tween LocalRotate(Transform* target, const Vector3& eulerAngles, float duration);
    // Through world-space points, starting from where the target is when the tween begins, at
    // constant speed along the path. `resolution` is the number of samples per segment of a
    // curved path (linear paths need none).
    static Tween Path(Transform* target, std::vector<Vector3> points, float duration,
                      PathType type = PathType::Linear, PathMode mode = PathMode::Full3D,
                      int32_t resolution = 10);
    static Tween LocalPath(Transform* target, std::vector<Vector3> points, float duration,
                           PathType type = PathType::Linear, PathMode mode = PathMode::Full3D,
                           int32_t resolution = 10);

    // Kills every tween on `target` (a transform or a linked object); answers how many.
    static int32_t Kill(const Object* target, bool complete = false);

    Tween& SetEase(Ease ease);
    Tween& SetDelay(float seconds);
    // Paths: face along the path. 0 faces the current segment; more looks that fraction of the
    // path ahead.
    Tween& SetLookAt(float lookAhead = 0);
    // Links the tween to an object; it ends quietly when the object is destroyed.
    Tween& SetTarget(Object* target);
    // Game time ignores timeScale when this is set.
    Tween& SetUpdate(bool unscaledTime);
    Tween& OnComplete(std::function<void()> callback);
    Tween& OnUpdate(std::function<void()> callback);

    // Stops the tween; with `complete`, it first jumps to its end and calls OnComplete.
    void Kill(bool complete = false);
    void Complete() { Kill(true); }
    // Running or waiting on its delay.
    bool IsActive() const;
    bool IsComplete() const;
    // Linear progress in [0, 1] (0 during the delay).
    float progress() const;

    explicit operator bool() const { return IsActive(); }

private:
    friend class TweenSystem;
    explicit Tween(std::shared_ptr<anim_detail::TweenCore> core) : core_(std::move(core)) {}
    static Tween Start(std::shared_ptr<anim_detail::TweenCore> core);

    std::shared_ptr<anim_detail::TweenCore> core_;
};

class TweenSystem final : public WorldSystem {
public:
    explicit TweenSystem(World&) {}
    void Add(std::shared_ptr<anim_detail::TweenCore> core);
    int32_t KillTarget(const Object* target, bool complete);
    size_t activeCount() const;
    void OnAfterRoutines() override;

private:
    std::vector<std::shared_ptr<anim_detail::TweenCore>> tweens_;
};

}  // namespace engine
