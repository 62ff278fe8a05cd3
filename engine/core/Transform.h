#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Debug.h"
#include "engine/core/Math.h"

namespace engine {

enum class Space : int32_t { World = 0, Self = 1 };

namespace detail {
// Told when a watched transform's world pose may have changed (it or an ancestor moved) or its
// place in the hierarchy changed. Physics watches the transforms of its colliders and bodies so
// that it syncs only what moved. A watcher learns of a move once per clean-to-dirty change: it must
// read the world pose (localToWorldMatrix) before it can hear of the next one.
class TransformWatcher {
public:
    virtual void OnTransformChanged(bool hierarchy) = 0;

protected:
    ~TransformWatcher() = default;

private:
    friend class engine::Transform;
    TransformWatcher* nextWatcher_ = nullptr;
};
}  // namespace detail

// Position, rotation and scale, and the hierarchy. World values are cached and recomputed when
// the transform or an ancestor changed; `changeVersion` lets physics see what moved.
class Transform final : public Component {
public:
    Transform() = default;
    // Hierarchy links belong to the engine; a copy starts unparented.
    Transform(const Transform& other)
        : Component(other),
          localPosition_(other.localPosition_),
          localRotation_(other.localRotation_),
          localScale_(other.localScale_) {}

    const Vector3& localPosition() const noexcept { return localPosition_; }
    const Quaternion& localRotation() const noexcept { return localRotation_; }
    const Vector3& localScale() const noexcept { return localScale_; }
    void SetLocalPosition(const Vector3& p);
    void SetLocalRotation(const Quaternion& q);
    void SetLocalScale(const Vector3& s);
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void SetLocalEulerAngles(const Vector3& e) { SetLocalRotation(Quaternion::Euler(e)); }

    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 lossyScale() const;
    void SetPosition(const Vector3& p);
    void SetRotation(const Quaternion& q);
    void SetPositionAndRotation(const Vector3& p, const Quaternion& q);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetEulerAngles(const Vector3& e) { SetRotation(Quaternion::Euler(e)); }

    Vector3 forward() const { return rotation() * Vector3::forward; }
    Vector3 up() const { return rotation() * Vector3::up; }
    Vector3 right() const { return rotation() * Vector3::right; }
    void SetForward(const Vector3& f) { SetRotation(Quaternion::LookRotation(f)); }
    void SetUp(const Vector3& u) { SetRotation(Quaternion::FromToRotation(Vector3::up, u)); }

    void Translate(const Vector3& delta, Space relativeTo = Space::Self);
    void Rotate(const Vector3& eulers, Space relativeTo = Space::Self);
    void Rotate(const Vector3& axis, float angle, Space relativeTo = Space::Self);
    void RotateAround(const Vector3& point, const Vector3& axis, float angle);
    // Does nothing when the target is where the transform is.
    void LookAt(const Vector3& worldPosition, const Vector3& worldUp = Vector3::up);
    void LookAt(const Transform& target, const Vector3& worldUp = Vector3::up) {
        LookAt(target.position(), worldUp);
    }

    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 InverseTransformPoint(const Vector3& p) const;
    Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(const Vector3& d) const {
        return Quaternion::Inverse(rotation()) * d;
    }
    Vector3 TransformVector(const Vector3& v) const;
    Vector3 InverseTransformVector(const Vector3& v) const;
    const Matrix4x4& localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const { return WorldInverse(); }

    Transform* parent() const noexcept { return parent_; }
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* root() const;
    int32_t childCount() const noexcept { return static_cast<int32_t>(children_.size()); }
    // Raises std::out_of_range for a bad index.
    Transform* GetChild(int32_t index) const;
    const std::vector<Transform*>& children() const noexcept { return children_; }
    int32_t GetSiblingIndex() const;
    void SetSiblingIndex(int32_t index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(childCount() - 1); }
    void DetachChildren();
    bool IsChildOf(const Transform& other) const;
    // A child by name, or a path of names separated by '/'.
    Transform* Find(std::string_view path) const;

    // Changes whenever this transform's world pose changes, including through an ancestor.
    uint64_t changeVersion() const noexcept;
    // Grows whenever any transform's world pose changes: unchanged means nothing moved.
    static uint64_t globalChangeCount() noexcept;

    // Engine use: watchers of this transform's moves (see detail::TransformWatcher).
    void AddWatcher(detail::TransformWatcher* watcher) noexcept;
    void RemoveWatcher(detail::TransformWatcher* watcher) noexcept;

private:
    friend class GameObject;
    friend class World;

    void MarkDirty();
    void MarkDirtyFromParent();
    void Notify(bool hierarchy);
    void NotifyHierarchy();
    void UpdateWorld() const;
    const Matrix4x4& WorldInverse() const;
    void AttachChild(Transform* child, int32_t index);
    void DetachFromParent();

    Vector3 localPosition_{0, 0, 0};
    Quaternion localRotation_ = Quaternion::identity;
    Vector3 localScale_{1, 1, 1};

    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;

    mutable Matrix4x4 world_ = Matrix4x4::identity;
    mutable Quaternion worldRotation_ = Quaternion::identity;
    mutable Matrix4x4 worldInverse_ = Matrix4x4::identity;
    mutable bool dirty_ = true;
    mutable bool inverseDirty_ = true;
    uint64_t version_ = 1;
    detail::TransformWatcher* watchers_ = nullptr;
};

}  // namespace engine
