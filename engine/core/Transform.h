#pragma once
// Transforms: every scene object's position, rotation and scale, local and world, and its place
// in the hierarchy (parent and ordered children).
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Debug.h"
#include "engine/core/Math.h"
#include "engine/core/detail/SmallBlocks.h"

namespace engine {

enum class Space : int32_t { World = 0, Self = 1 };

namespace detail {
// Told when a watched transform's world pose may have changed (it or an ancestor moved) or its
// place in the hierarchy changed. Physics watches the transforms of its colliders and bodies so
// that it syncs only what moved. A watcher learns of a move once per clean-to-dirty change: it must
// read the world pose (ReadWorldPose or localToWorldMatrix) before it can hear of the next one.
// `structural`: its place in the hierarchy or its object's layer changed, not only its pose.
class TransformWatcher {
public:
    virtual void OnTransformChanged(bool structural) = 0;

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

    // Local pose, relative to the parent (the world for a root). Setters mark the subtree moved.
    const Vector3& localPosition() const noexcept { return localPosition_; }
    const Quaternion& localRotation() const noexcept { return localRotation_; }
    const Vector3& localScale() const noexcept { return localScale_; }
    void SetLocalPosition(const Vector3& p);
    void SetLocalRotation(const Quaternion& q);
    void SetLocalScale(const Vector3& s);
    // Local rotation as Euler angles in degrees (z, then x, then y).
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void SetLocalEulerAngles(const Vector3& e) { SetLocalRotation(Quaternion::Euler(e)); }

    // World pose, cached until it or an ancestor moves; lossyScale multiplies the local scales.
    Vector3 position() const {
        if (!parent_) return localPosition_;
        if (dirty_) UpdatePose();
        return worldPosition_;
    }
    Quaternion rotation() const {
        if (!parent_) return localRotation_;
        if (dirty_) UpdatePose();
        return worldRotation_;
    }
    Vector3 lossyScale() const;
    void SetPosition(const Vector3& p);
    void SetRotation(const Quaternion& q);
    void SetPositionAndRotation(const Vector3& p, const Quaternion& q);
    // World rotation as Euler angles in degrees.
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetEulerAngles(const Vector3& e) { SetRotation(Quaternion::Euler(e)); }

    // World axes of the transform; the setters turn it to face along them.
    Vector3 forward() const { return rotation() * Vector3::forward; }
    Vector3 up() const { return rotation() * Vector3::up; }
    Vector3 right() const { return rotation() * Vector3::right; }
    void SetForward(const Vector3& f) { SetRotation(Quaternion::LookRotation(f)); }
    void SetUp(const Vector3& u) { SetRotation(Quaternion::FromToRotation(Vector3::up, u)); }

    // Moves by `delta` along its own axes (Self) or the world's.
    void Translate(const Vector3& delta, Space relativeTo = Space::Self);
    // Turns by Euler angles, or by `angle` degrees about an axis, in its own or the world's frame.
    void Rotate(const Vector3& eulers, Space relativeTo = Space::Self);
    void Rotate(const Vector3& axis, float angle, Space relativeTo = Space::Self);
    // Orbits `point` by `angle` degrees about a world axis (a zero axis does nothing).
    void RotateAround(const Vector3& point, const Vector3& axis, float angle);
    // Turns forward towards a point or transform; nothing when the target is where it is.
    void LookAt(const Vector3& worldPosition, const Vector3& worldUp = Vector3::up);
    void LookAt(const Transform& target, const Vector3& worldUp = Vector3::up) {
        LookAt(target.position(), worldUp);
    }

    // Local to world and back: points (position, rotation, scale), directions (rotation only)
    // and vectors (rotation and scale).
    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 InverseTransformPoint(const Vector3& p) const;
    Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(const Vector3& d) const {
        return Quaternion::Inverse(rotation()) * d;
    }
    Vector3 TransformVector(const Vector3& v) const;
    Vector3 InverseTransformVector(const Vector3& v) const;
    // The world matrix (valid until the next move) and its inverse.
    const Matrix4x4& localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const { return WorldInverse(); }

    // The parent, or null for a root. SetParent keeps the world pose unless asked not to, and
    // refuses cycles, moves between a template and the scene, and dying objects (with a log line).
    Transform* parent() const noexcept { return parent_; }
    void SetParent(Transform* parent, bool worldPositionStays = true);
    // The topmost ancestor (itself for a root).
    Transform* root() const;
    // Children in order; children() is valid until the hierarchy changes.
    int32_t childCount() const noexcept { return liveChildren_; }
    // Raises std::out_of_range for a bad index.
    Transform* GetChild(int32_t index) const;
    // Child lists come from the engine's reused blocks: clusters of shots are spawned all fight.
    using ChildList = std::vector<Transform*, detail::SmallBlockAllocator<Transform*>>;
    const ChildList& children() const {
        if (holes_) Compact();
        return children_;
    }
    // Its place among its parent's children (clamped when set).
    int32_t GetSiblingIndex() const;
    void SetSiblingIndex(int32_t index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(childCount() - 1); }
    // Makes every child a root, keeping world poses.
    void DetachChildren();
    // Whether `other` is this transform or one of its ancestors.
    bool IsChildOf(const Transform& other) const;
    // A child by name, or a path of names separated by '/'.
    Transform* Find(std::string_view path) const;

    // Changes whenever this transform's world pose changes, including through an ancestor.
    uint64_t changeVersion() const noexcept { return dirty_ ? AncestryVersion() : worldVersion_; }
    // Grows whenever any transform's world pose changes: unchanged means nothing moved.
    static uint64_t globalChangeCount() noexcept;

    // Engine use: watchers of this transform's moves (see detail::TransformWatcher).
    void AddWatcher(detail::TransformWatcher* watcher) noexcept;
    void RemoveWatcher(detail::TransformWatcher* watcher) noexcept;
    // Engine use: the world pose as position() and rotation() give it, read so that watchers
    // hear of the next move, without building the matrix nobody may ask for.
    // Engine use: asks for the memory a pose read needs, ahead of walking many transforms.
    void PrefetchPose() const noexcept {
        __builtin_prefetch(&parent_);
        __builtin_prefetch(&worldPosition_);
    }
    void ReadWorldPose(Vector3& position, Quaternion& rotation) const {
        if (dirty_) UpdatePose();
        position = worldPosition_;
        rotation = worldRotation_;
    }

private:
    friend class GameObject;
    friend class World;

    void MarkDirty();
    void MarkDirtyFromParent();
    void Notify(bool hierarchy);
    void NotifyHierarchy();
    // Pose first (position, rotation, version: cheap), the matrix only when asked for.
    void UpdatePose() const;
    void UpdateMatrix() const;
    // Whether the world matrix is exactly the identity, the matrix brought up to date first.
    bool IdentityWorld() const {
        if (matrixDirty_) UpdateMatrix();
        return identityWorld_;
    }
    uint64_t AncestryVersion() const noexcept;
    const Matrix4x4& WorldInverse() const;
    void AttachChild(Transform* child, int32_t index);
    void AppendChild(Transform* child);
    void DetachFromParent();
    void Compact() const;

    // The child list is read only by hierarchy changes and by moves of a transform that has
    // children: it fills the 24 bytes after the base. What a move and a pose read touch follows
    // in 96 bytes (two cache lines for three of the four places a 16-byte aligned block can
    // start), the matrices after them.
    mutable ChildList children_;
    Transform* parent_ = nullptr;
    detail::TransformWatcher* watchers_ = nullptr;
    uint64_t version_ = 1;
    // Clean pose implies clean ancestors, and a clean matrix a clean pose: cleaning walks up,
    // dirtying walks down and stops at the first dirty transform.
    mutable uint64_t worldVersion_ = 1;
    Vector3 localPosition_{0, 0, 0};
    Quaternion localRotation_ = Quaternion::identity;
    int32_t liveChildren_ = 0;
    mutable Vector3 worldPosition_{0, 0, 0};
    mutable Quaternion worldRotation_ = Quaternion::identity;
    mutable bool dirty_ = true;
    mutable bool matrixDirty_ = true;
    mutable bool inverseDirty_ = true;
    mutable bool axesDirty_ = true;
    // The world matrix is the identity to the bit (kept with the matrix): children of a container
    // at the origin, as shots and effects are, skip its products.
    mutable bool identityWorld_ = false;
    Vector3 localScale_{1, 1, 1};

    // In order; a child that left leaves a null until the list is next read in order or holes
    // outnumber children, so that losing any child costs O(1).
    mutable int32_t holes_ = 0;
    mutable size_t siblingIndex_ = 0;  // its slot in the parent's children_

    mutable Matrix4x4 world_ = Matrix4x4::identity;
    mutable Matrix4x4 worldInverse_ = Matrix4x4::identity;
    // The local matrix's rotation and scale columns: most moves change only the position.
    mutable Vector3 localAxes_[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

}  // namespace engine
