/*
 * Runs timed changes of floats and transforms. The factory functions fill a TweenCore subclass and
 * hand it to TweenSystem, while the returned Tween shares the same core, so options set on the
 * handle afterwards reach the running tween. After the routines of a frame the system steps its
 * list: a core waits out its delay, reads its start value in Begin, applies eased progress and
 * ends through Finish. Ending only marks the core as finished; the system drops it after its next
 * pass, and a handle can still query it.
 */
#include "engine/anim/Tween.h"

#include <algorithm>

#include "engine/core/Debug.h"
#include "engine/core/Transform.h"

namespace engine {
namespace anim_detail {

// Shared clock and life cycle; subclasses supply only Begin and Apply. Begin runs at most once,
// after the delay, and finished never goes back to false, so a core cannot be restarted.
struct TweenCore {
    virtual ~TweenCore() = default;

    Ref<Object> target;
    float duration = 0;
    float delay = 0;
    float elapsed = 0;
    // The world's frame when it was started: that frame's time had passed before it began.
    int32_t startFrame = 0;
    Ease ease = Ease::OutQuad;
    bool unscaled = false;
    bool begun = false;
    bool finished = false;  // completed or killed
    bool completed = false;
    std::function<void()> onComplete;
    std::function<void()> onUpdate;

    // An empty reference means the tween has no target to lose, as with a Float tween before
    // SetTarget. Only a reference that was set and whose object has gone counts as lost.
    bool TargetLost() const { return !target.IsEmpty() && !target; }
    // Reads start values; false when it cannot run.
    virtual bool Begin() { return true; }
    // Applies eased progress e (1 at the end).
    virtual void Apply(float e) = 0;
    virtual void SetLookAt(float) {}

    float Progress() const {
        if (!begun) return 0;
        // elapsed includes the delay: with delay 0.5 and duration 2, an elapsed time of 1.5 gives
        // 0.5. A zero duration is complete as soon as it begins.
        return duration > 0 ? Mathf::Clamp01((elapsed - delay) / duration) : 1.0f;
    }

    // Ends the tween: at its end value with a callback, or silently.
    void Finish(bool complete) {
        if (finished) return;
        if (complete && !TargetLost()) {
            // Completing during the delay still needs Begin, because Apply may depend on what it
            // prepares, such as the points of a path.
            if (!begun) {
                begun = true;
                if (!Begin()) {
                    finished = true;
                    return;
                }
            }
            Apply(1.0f);
            // Set before the callbacks, so a callback that kills this tween finds it finished and
            // returns at once.
            finished = completed = true;
            if (onUpdate && !TargetLost()) onUpdate();
            if (onComplete && !TargetLost()) {
                // Moved to a local first, so the running function survives even if it sets a new
                // OnComplete on this tween.
                auto cb = std::move(onComplete);
                cb();
            }
            return;
        }
        finished = true;
    }

    void Step(float dt) {
        if (finished) return;
        if (TargetLost()) {
            finished = true;
            return;
        }
        elapsed += dt;
        // The time beyond the delay is kept: with delay 0.5 and steps of 0.2, the third step
        // begins the tween with 0.1 seconds already counted.
        if (elapsed < delay) return;
        if (!begun) {
            begun = true;
            if (!Begin()) {
                finished = true;
                return;
            }
        }
        float t = Progress();
        // Frame times rarely sum to the duration exactly: a hair short counts as the end.
        if (t >= 1 - 1e-5f) {
            Finish(true);
            return;
        }
        Apply(EaseValue(ease, t));
        if (onUpdate) onUpdate();
    }
};

namespace {

struct FloatTween final : TweenCore {
    float from = 0, to = 0;
    std::function<void(float)> setter;
    void Apply(float e) override { setter(e >= 1 ? to : Mathf::LerpUnclamped(from, to, e)); }
};

struct MoveTween final : TweenCore {
    Ref<Transform> tr;
    Vector3 from, to;
    bool local = true;
    bool Begin() override {
        Transform* t = tr.Get();
        if (!t) return false;
        // Read when the tween begins, not when it is created, so movement during the delay is
        // taken into account.
        from = local ? t->localPosition() : t->position();
        return true;
    }
    void Apply(float e) override {
        Transform* t = tr.Get();
        if (!t) return;
        Vector3 p = e >= 1 ? to : Vector3::LerpUnclamped(from, to, e);
        if (local) {
            t->SetLocalPosition(p);
        } else {
            t->SetPosition(p);
        }
    }
};

// Blends rotations, not angles, so from an unrotated start a target of 360 degrees about one axis
// shows no turn.
struct RotateTween final : TweenCore {
    Ref<Transform> tr;
    Quaternion from, to;
    bool Begin() override {
        Transform* t = tr.Get();
        if (!t) return false;
        from = t->localRotation();
        return true;
    }
    void Apply(float e) override {
        if (Transform* t = tr.Get())
            t->SetLocalRotation(e >= 1 ? to : Quaternion::SlerpUnclamped(from, to, e));
    }
};

// Begin turns the start position and the waypoints into a polyline with running lengths. Apply
// then places the target by distance along it, so unevenly spaced waypoints do not change the
// speed.
struct PathTween final : TweenCore {
    Ref<Transform> tr;
    std::vector<Vector3> waypoints;
    PathType type = PathType::Linear;
    PathMode mode = PathMode::Full3D;
    int32_t resolution = 10;
    bool local = false;
    bool orient = false;
    float lookAhead = 0;
    // The polyline followed, with cumulative lengths.
    std::vector<Vector3> points;
    std::vector<float> lengths;

    void SetLookAt(float ahead) override {
        orient = true;
        lookAhead = std::max(ahead, 0.0f);
    }

    bool Begin() override {
        Transform* t = tr.Get();
        if (!t) return false;
        std::vector<Vector3> controls;
        controls.push_back(local ? t->localPosition() : t->position());
        controls.insert(controls.end(), waypoints.begin(), waypoints.end());
        points.clear();
        // With fewer than three control points there is nothing to curve, so a curved type also
        // becomes a straight line.
        if (type == PathType::Linear || controls.size() < 3) {
            points = controls;
        } else {
            // Catmull-Rom through every control point, ends mirrored.
            const size_t n = controls.size();
            // Supplies the neighbours missing at both ends by reflection: controls at 0 and 3 give
            // -3 before the first. Needs at least two controls, which the branch guarantees.
            auto at = [&](ptrdiff_t i) {
                if (i < 0) return controls[0] * 2.0f - controls[1];
                if (static_cast<size_t>(i) >= n) return controls[n - 1] * 2.0f - controls[n - 2];
                return controls[static_cast<size_t>(i)];
            };
            points.push_back(controls[0]);
            for (size_t s = 0; s + 1 < n; ++s) {
                auto i = static_cast<ptrdiff_t>(s);
                Vector3 p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
                // Starts at 1 because u = 0 would repeat the point that ended the previous
                // segment. Four controls at resolution 10 give 1 + 3 * 10 = 31 points.
                for (int32_t k = 1; k <= resolution; ++k) {
                    float u = static_cast<float>(k) / static_cast<float>(resolution);
                    float u2 = u * u, u3 = u2 * u;
                    points.push_back((p1 * 2.0f + (p2 - p0) * u +
                                      (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * u2 +
                                      (p1 * 3.0f - p0 - p2 * 3.0f + p3) * u3) *
                                     0.5f);
                }
            }
        }
        // lengths[i] is the distance from the first point to points[i], so it never decreases and
        // its last entry is the whole length.
        lengths.assign(points.size(), 0.0f);
        for (size_t i = 1; i < points.size(); ++i)
            lengths[i] = lengths[i - 1] + Vector3::Distance(points[i - 1], points[i]);
        return true;
    }

    // Position at a fraction of the path's length and the index of the segment it lies on.
    Vector3 At(float u, size_t& segment) const {
        segment = 0;
        // A path without length has no segment to divide by, so its last point stands for every
        // fraction.
        if (points.size() < 2 || !(lengths.back() > 0)) return points.back();
        float d = u * lengths.back();
        size_t i = 1;
        while (i + 1 < points.size() && lengths[i] < d) ++i;
        // Beyond either end (overshooting eases), extend the end segments.
        while (i > 1 && lengths[i] - lengths[i - 1] <= 0) --i;
        while (i + 1 < points.size() && lengths[i] - lengths[i - 1] <= 0) ++i;
        segment = i - 1;
        float len = lengths[i] - lengths[i - 1];
        // With lengths 0, 2 and 5 and u = 0.6, d is 3, which lies in the second segment at (3 - 2)
        // / 3, a third of the way.
        float f = len > 0 ? (d - lengths[i - 1]) / len : 1.0f;
        return Vector3::LerpUnclamped(points[i - 1], points[i], f);
    }

    // Looks from segment s forwards for one long enough to have a direction, then backwards. Zero
    // comes back only when no segment has one, and Apply then leaves the rotation alone.
    Vector3 SegmentDirection(size_t s) const {
        for (size_t i = s; i + 1 < points.size(); ++i) {
            Vector3 d = points[i + 1] - points[i];
            if (d.sqrMagnitude() > 1e-12f) return d;
        }
        for (size_t i = std::min(s, points.size() - 1); i > 0; --i) {
            Vector3 d = points[i] - points[i - 1];
            if (d.sqrMagnitude() > 1e-12f) return d;
        }
        return Vector3::zero;
    }

    void Apply(float e) override {
        Transform* t = tr.Get();
        if (!t) return;
        size_t seg = 0;
        Vector3 p = e >= 1 ? points.back() : At(e, seg);
        if (e >= 1) seg = points.size() >= 2 ? points.size() - 2 : 0;
        if (local) {
            t->SetLocalPosition(p);
        } else {
            t->SetPosition(p);
        }
        if (!orient) return;
        Vector3 dir = SegmentDirection(seg);
        if (lookAhead > 0 && e < 1) {
            size_t ignored = 0;
            // Aims at the point a further fraction of the path ahead, capped at the end: at e =
            // 0.9 with lookAhead 0.2 it looks at 1. If that point coincides with the current
            // position, the segment's direction stays in use.
            Vector3 ahead = At(std::min(e + lookAhead, 1.0f), ignored) - p;
            if (ahead.sqrMagnitude() > 1e-12f) dir = ahead;
        }
        // Dropping the height keeps the turn about the vertical axis. A purely vertical direction
        // becomes zero and the next line leaves the rotation as it was.
        if (mode == PathMode::TopDown2D) dir.y = 0;
        if (dir.sqrMagnitude() <= 1e-12f) return;
        Quaternion q = Quaternion::LookRotation(dir);
        // The points of a local path are in the parent's space, so their direction has to be
        // applied there too.
        if (local && t->parent()) {
            t->SetLocalRotation(q);
        } else {
            t->SetRotation(q);
        }
    }
};

float CheckDuration(float duration) {
    // Written as a negation so that NaN is caught along with negative values.
    if (!(duration >= 0)) {
        Debug::LogWarning(fmt::format("Tween duration {} is invalid; using 0", duration));
        return 0;
    }
    return duration;
}

// The empty handle it returns has no core, so chained setters on it do nothing and its queries
// answer false or 0.
Tween Refuse(const char* what) {
    Debug::LogError(fmt::format("{}: the target transform is missing", what));
    return {};
}

template <typename T>
std::shared_ptr<T> Make(Transform* target, float duration) {
    auto core = std::make_shared<T>();
    // Two references with separate jobs: tr is what gets moved, target decides when the tween is
    // lost and what Kill finds. SetTarget changes only the second.
    core->tr = Ref<Transform>(target);
    core->target = Ref<Object>(target);
    core->duration = CheckDuration(duration);
    return core;
}

}  // namespace
}  // namespace anim_detail

using namespace anim_detail;

Tween Tween::Start(std::shared_ptr<TweenCore> core) {
    // Registering before the caller has chained its options is fine, because the system skips a
    // core during the frame it was added.
    World::Get().GetSystem<TweenSystem>().Add(core);
    return Tween(std::move(core));
}

Tween Tween::Float(float from, float to, float duration, std::function<void(float)> setter) {
    auto core = std::make_shared<FloatTween>();
    core->from = from;
    core->to = to;
    core->duration = CheckDuration(duration);
    // Apply calls the setter without a test, and calling an empty std::function throws.
    core->setter = setter ? std::move(setter) : [](float) {};
    return Start(core);
}

Tween Tween::LocalMove(Transform* target, const Vector3& to, float duration) {
    if (!target) return Refuse("Tween::LocalMove");
    auto core = Make<MoveTween>(target, duration);
    core->to = to;
    return Start(core);
}

Tween Tween::Move(Transform* target, const Vector3& to, float duration) {
    if (!target) return Refuse("Tween::Move");
    auto core = Make<MoveTween>(target, duration);
    core->to = to;
    core->local = false;
    return Start(core);
}

Tween Tween::LocalRotate(Transform* target, const Vector3& eulerAngles, float duration) {
    if (!target) return Refuse("Tween::LocalRotate");
    auto core = Make<RotateTween>(target, duration);
    core->to = Quaternion::Euler(eulerAngles);
    return Start(core);
}

namespace {
std::shared_ptr<PathTween> MakePath(const char* what, Transform* target,
                                    std::vector<Vector3> points, float duration, PathType type,
                                    PathMode mode, int32_t resolution, bool local) {
    if (!target) {
        Refuse(what);
        return nullptr;
    }
    if (points.empty()) {
        Debug::LogError(fmt::format("{}: the path has no points", what));
        return nullptr;
    }
    auto core = Make<PathTween>(target, duration);
    core->waypoints = std::move(points);
    core->type = type;
    core->mode = mode;
    // Begin divides by the resolution, and at 0 it would add no points after the first.
    core->resolution = std::max(resolution, 1);
    core->local = local;
    return core;
}
}  // namespace

Tween Tween::Path(Transform* target, std::vector<Vector3> points, float duration, PathType type,
                  PathMode mode, int32_t resolution) {
    auto core =
        MakePath("Tween::Path", target, std::move(points), duration, type, mode, resolution, false);
    return core ? Start(core) : Tween();
}

Tween Tween::LocalPath(Transform* target, std::vector<Vector3> points, float duration,
                       PathType type, PathMode mode, int32_t resolution) {
    auto core = MakePath("Tween::LocalPath", target, std::move(points), duration, type, mode,
                         resolution, true);
    return core ? Start(core) : Tween();
}

int32_t Tween::Kill(const Object* target, bool complete) {
    World* w = World::Current();
    auto* s = w ? w->FindSystem<TweenSystem>() : nullptr;
    // Without a world, a tween system or a target there is nothing to end, and the count is 0.
    return s && target ? s->KillTarget(target, complete) : 0;
}

Tween& Tween::SetEase(Ease ease) {
    if (core_) core_->ease = ease;
    return *this;
}
Tween& Tween::SetDelay(float seconds) {
    if (core_) core_->delay = std::max(seconds, 0.0f);
    return *this;
}
Tween& Tween::SetLookAt(float lookAhead) {
    // Only path tweens override this; on other kinds the call has no effect.
    if (core_) core_->SetLookAt(lookAhead);
    return *this;
}
Tween& Tween::SetTarget(Object* target) {
    if (core_) core_->target = Ref<Object>(target);
    return *this;
}
Tween& Tween::SetUpdate(bool unscaledTime) {
    if (core_) core_->unscaled = unscaledTime;
    return *this;
}
Tween& Tween::OnComplete(std::function<void()> callback) {
    if (core_) core_->onComplete = std::move(callback);
    return *this;
}
Tween& Tween::OnUpdate(std::function<void()> callback) {
    if (core_) core_->onUpdate = std::move(callback);
    return *this;
}
void Tween::Kill(bool complete) {
    // With complete set, this jumps to the end value and runs the callbacks inside this call, even
    // during the delay.
    if (core_) core_->Finish(complete);
}
bool Tween::IsActive() const {
    return core_ && !core_->finished && !core_->TargetLost();
}
bool Tween::IsComplete() const {
    return core_ && core_->completed;
}
float Tween::progress() const {
    return core_ ? core_->Progress() : 0.0f;
}

// ---------------------------------------------------------------- system

void TweenSystem::Add(std::shared_ptr<TweenCore> core) {
    core->startFrame = Time::frameCount();
    tweens_.push_back(std::move(core));
}

int32_t TweenSystem::KillTarget(const Object* target, bool complete) {
    int32_t n = 0;
    // Matches by control block, so it finds only tweens whose target is this very object: a move
    // on a Transform is found through that Transform unless SetTarget named another.
    ControlBlock* cb = target->controlBlock();
    std::vector<std::shared_ptr<TweenCore>> hit;
    for (auto& t : tweens_) {
        // Collected first because Finish can run callbacks that start tweens, and growing tweens_
        // would invalidate this loop.
        if (!t->finished && cb && t->target.controlBlock() == cb) hit.push_back(t);
    }
    for (auto& t : hit) {
        t->Finish(complete);
        ++n;
    }
    return n;
}

size_t TweenSystem::activeCount() const {
    // Killed tweens stop counting at once, but one whose target has gone still counts until its
    // next step notices.
    return static_cast<size_t>(
        std::count_if(tweens_.begin(), tweens_.end(), [](const auto& t) { return !t->finished; }));
}

void TweenSystem::OnAfterRoutines() {
    float dt = Time::deltaTime();
    float udt = Time::unscaledDeltaTime();
    // A tween runs from the frame after the one it was started in, so that it lasts its whole
    // duration however it was started: one started by this frame's updates or routines has seen
    // none of the frame's time. Tweens started by callbacks below join the list for the same
    // reason.
    const int32_t frame = Time::frameCount();
    const size_t n = tweens_.size();
    for (size_t i = 0; i < n && i < tweens_.size(); ++i) {
        // An index and an own shared_ptr, since a callback may add tweens and reallocate the list
        // while this one is running.
        std::shared_ptr<TweenCore> t = tweens_[i];
        if (t->startFrame == frame) continue;
        try {
            t->Step(t->unscaled ? udt : dt);
        } catch (const std::exception& e) {
            // Ends only the tween that threw; the rest of the list still gets its step this frame.
            t->finished = true;
            Debug::LogError(fmt::format("Tween callback failed: {}", e.what()));
        }
    }
    // Removal waits until after the loop so that no index shifts during it.
    std::erase_if(tweens_, [](const auto& t) { return t->finished; });
}

}  // namespace engine
