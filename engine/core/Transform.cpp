#include "engine/core/Transform.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/core/detail/WorldAccess.h"

namespace engine {

namespace {
uint64_t g_transformVersion = 1;
}

uint64_t Transform::globalChangeCount() noexcept {
    return g_transformVersion;
}

uint64_t Transform::AncestryVersion() const noexcept {
    // Ancestors keep their own versions: a move stamps only the transform that moved.
    uint64_t v = version_;
    for (const Transform* p = parent_; p; p = p->parent_) v = std::max(v, p->version_);
    return v;
}

void Transform::MarkDirty() {
    version_ = ++g_transformVersion;
    // A dirty transform's descendants are dirty already (cleaning goes from the root down), and
    // their watchers have heard of it.
    if (dirty_) return;
    MarkDirtyFromParent();
}

void Transform::MarkDirtyFromParent() {
    if (dirty_) return;
    dirty_ = true;
    matrixDirty_ = true;
    inverseDirty_ = true;
    if (watchers_) Notify(false);
    // Most moving transforms have no children: their list sits on a line the move need not touch.
    if (!liveChildren_) return;
    for (Transform* c : children_) {
        if (c) c->MarkDirtyFromParent();
    }
}

void Transform::Notify(bool hierarchy) {
    for (detail::TransformWatcher* w = watchers_; w;) {
        detail::TransformWatcher* next = w->nextWatcher_;  // the call may remove it
        w->OnTransformChanged(hierarchy);
        w = next;
    }
}

void Transform::NotifyHierarchy() {
    if (watchers_) Notify(true);
    for (Transform* c : children_) {
        if (c) c->NotifyHierarchy();
    }
}

void Transform::AddWatcher(detail::TransformWatcher* watcher) noexcept {
    watcher->nextWatcher_ = watchers_;
    watchers_ = watcher;
}

void Transform::RemoveWatcher(detail::TransformWatcher* watcher) noexcept {
    for (detail::TransformWatcher** w = &watchers_; *w; w = &(*w)->nextWatcher_) {
        if (*w == watcher) {
            *w = watcher->nextWatcher_;
            watcher->nextWatcher_ = nullptr;
            return;
        }
    }
}

namespace {
// `p` through an affine matrix, summed in the order a full 4x4 product sums its last column, so
// that a pose read alone and the matrix agree to the bit.
Vector3 ThroughAffine(const Matrix4x4& a, const Vector3& p) {
    auto row = [&](int r) {
        float s = 0;
        s += a.m[r] * p.x;
        s += a.m[4 + r] * p.y;
        s += a.m[8 + r] * p.z;
        return s + a.m[12 + r];
    };
    return {row(0), row(1), row(2)};
}

// What ThroughAffine gives for the identity matrix: the row sums start at +0 and add only zeros
// to the one term that counts, so a -0 comes out +0 and anything else unchanged. Only while the
// other terms are finite (a zero times an infinity is not a zero).
bool ThroughIdentity(const Vector3& p, Vector3& out) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    out = {p.x + 0.0f, p.y + 0.0f, p.z + 0.0f};
    return true;
}

// The inverse a transform with the identity world matrix caches: the same bits, without reading
// the parent's.
const Matrix4x4& IdentityInverse() {
    static const Matrix4x4 inverse = Matrix4x4::identity.inverse();
    return inverse;
}

}  // namespace

void Transform::UpdatePose() const {
    if (!dirty_) return;
    if (parent_) {
        if (!parent_->IdentityWorld() || !ThroughIdentity(localPosition_, worldPosition_))
            worldPosition_ = ThroughAffine(parent_->world_, localPosition_);
        worldRotation_ = parent_->worldRotation_ * localRotation_;
        worldVersion_ = std::max(version_, parent_->worldVersion_);
    } else {
        worldPosition_ = localPosition_;
        worldRotation_ = localRotation_;
        worldVersion_ = version_;
    }
    dirty_ = false;
}

void Transform::UpdateMatrix() const {
    if (!matrixDirty_) return;
    UpdatePose();
    if (axesDirty_) {
        const Matrix4x4 rs = Matrix4x4::TRS(Vector3::zero, localRotation_, localScale_);
        for (int c = 0; c < 3; ++c) localAxes_[c] = Vector3(rs.GetColumn(c));
        axesDirty_ = false;
    }
    // Written in place: a matrix assembled on the stack and copied out stalls on the copy. The
    // sums are a full 4x4 product's without the terms it adds as zeros (which change no finite
    // sum), so the matrix and the pose read alone agree to the bit.
    float* w = world_.m;
    if (parent_) {
        const float* a = parent_->world_.m;
        for (int c = 0; c < 3; ++c) {
            const Vector3& axis = localAxes_[c];
            for (int row = 0; row < 3; ++row) {
                float s = 0;
                s += a[row] * axis.x;
                s += a[4 + row] * axis.y;
                s += a[8 + row] * axis.z;
                w[c * 4 + row] = s;
            }
        }
    } else {
        for (int c = 0; c < 3; ++c) {
            w[c * 4] = localAxes_[c].x, w[c * 4 + 1] = localAxes_[c].y;
            w[c * 4 + 2] = localAxes_[c].z;
        }
    }
    w[3] = w[7] = w[11] = 0;
    w[12] = worldPosition_.x, w[13] = worldPosition_.y, w[14] = worldPosition_.z, w[15] = 1;
    // Exact bits in, so exact bits out: every product above is then 1 or +0.
    identityWorld_ =
        (!parent_ || parent_->identityWorld_) && SameBits(localPosition_, Vector3::zero) &&
        SameBits(localRotation_, Quaternion::identity) && SameBits(localScale_, Vector3::one);
    matrixDirty_ = false;
}

// Setting what a transform already has moves nothing: effects and shots set their whole pose every
// frame though most of it stays. Compared by bits, so the pose kept is exactly the one asked for.

void Transform::SetLocalPosition(const Vector3& p) {
    if (SameBits(p, localPosition_)) return;
    localPosition_ = p;
    MarkDirty();
}
void Transform::SetLocalRotation(const Quaternion& q) {
    const Quaternion n = q.normalized();
    if (SameBits(n, localRotation_)) return;
    localRotation_ = n;
    axesDirty_ = true;
    MarkDirty();
}
void Transform::SetLocalScale(const Vector3& s) {
    if (SameBits(s, localScale_)) return;
    localScale_ = s;
    axesDirty_ = true;
    MarkDirty();
}

Vector3 Transform::lossyScale() const {
    Vector3 s = localScale_;
    for (const Transform* p = parent_; p; p = p->parent_) s = Vector3::Scale(s, p->localScale_);
    return s;
}

void Transform::SetPosition(const Vector3& p) {
    if (!parent_) {
        SetLocalPosition(p);
        return;
    }
    const Matrix4x4& inverse =
        parent_->IdentityWorld() ? IdentityInverse() : parent_->WorldInverse();
    SetLocalPosition(inverse.MultiplyPoint3x4(p));
}

void Transform::SetRotation(const Quaternion& q) {
    if (!parent_) {
        SetLocalRotation(q);
        return;
    }
    SetLocalRotation(Quaternion::Inverse(parent_->rotation()) * q);
}

void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
    SetRotation(q);
    SetPosition(p);
}

void Transform::Translate(const Vector3& delta, Space relativeTo) {
    if (relativeTo == Space::World) {
        SetPosition(position() + delta);
    } else {
        SetPosition(position() + TransformDirection(delta));
    }
}

void Transform::Rotate(const Vector3& eulers, Space relativeTo) {
    Quaternion q = Quaternion::Euler(eulers);
    if (relativeTo == Space::Self) {
        SetLocalRotation(localRotation_ * q);
    } else {
        SetRotation(q * rotation());
    }
}

void Transform::Rotate(const Vector3& axis, float angle, Space relativeTo) {
    if (relativeTo == Space::Self) {
        SetLocalRotation(localRotation_ * Quaternion::AngleAxis(angle, axis));
    } else {
        SetRotation(Quaternion::AngleAxis(angle, axis) * rotation());
    }
}

void Transform::RotateAround(const Vector3& point, const Vector3& axis, float angle) {
    Quaternion q = Quaternion::AngleAxis(angle, axis);  // identity for a zero axis
    Vector3 offset = position() - point;
    SetPosition(point + q * offset);
    SetRotation(q * rotation());
}

void Transform::LookAt(const Vector3& worldPosition, const Vector3& worldUp) {
    Vector3 dir = worldPosition - position();
    if (dir.sqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(dir, worldUp));
}

Vector3 Transform::TransformPoint(const Vector3& p) const {
    return localToWorldMatrix().MultiplyPoint3x4(p);
}
Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
    return WorldInverse().MultiplyPoint3x4(p);
}
Vector3 Transform::TransformVector(const Vector3& v) const {
    return localToWorldMatrix().MultiplyVector(v);
}
Vector3 Transform::InverseTransformVector(const Vector3& v) const {
    return WorldInverse().MultiplyVector(v);
}

const Matrix4x4& Transform::localToWorldMatrix() const {
    UpdateMatrix();
    return world_;
}

const Matrix4x4& Transform::WorldInverse() const {
    // Cached: shots placed under a still container all need its inverse.
    UpdateMatrix();
    if (inverseDirty_) {
        worldInverse_ = world_.inverse();
        inverseDirty_ = false;
    }
    return worldInverse_;
}

// ---------------------------------------------------------------- hierarchy

void Transform::AppendChild(Transform* child) {
    child->parent_ = this;
    child->siblingIndex_ = children_.size();
    children_.push_back(child);
    ++liveChildren_;
}

void Transform::Compact() const {
    size_t w = 0;
    for (Transform* c : children_) {
        if (!c) continue;
        c->siblingIndex_ = w;
        children_[w++] = c;
    }
    children_.resize(w);
    holes_ = 0;
}

void Transform::AttachChild(Transform* parent, int32_t index) {
    if (index >= parent->liveChildren_) {
        parent->AppendChild(this);
    } else {
        parent->Compact();
        auto& list = parent->children_;
        index = std::max<int32_t>(index, 0);
        list.insert(list.begin() + index, this);
        for (size_t i = static_cast<size_t>(index); i < list.size(); ++i)
            list[i]->siblingIndex_ = i;
        parent_ = parent;
        ++parent->liveChildren_;
    }
    MarkDirty();
    NotifyHierarchy();
}

void Transform::DetachFromParent() {
    if (!parent_) return;
    Transform& p = *parent_;
    auto& list = p.children_;
    list[siblingIndex_] = nullptr;
    --p.liveChildren_;
    ++p.holes_;
    // No hole is left at the end, and holes never outnumber children for long.
    while (!list.empty() && !list.back()) {
        list.pop_back();
        --p.holes_;
    }
    if (p.holes_ > p.liveChildren_) p.Compact();
    parent_ = nullptr;
    MarkDirty();
    NotifyHierarchy();
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    GameObject* go = gameObject();
    // A dying object's children go with it; moving one out (or a live one in) would leave a link
    // to freed memory behind.
    if (go->destroyed_ || (parent && parent->gameObject()->destroyed_)) {
        Debug::LogError(fmt::format(
            "'{}' cannot change its parent while it or its new parent is being destroyed",
            go->name()));
        return;
    }
    if (parent && (parent == this || parent->IsChildOf(*this))) {
        Debug::LogError(
            fmt::format("'{}' cannot become a child of its own descendant", go->name()));
        return;
    }
    if (parent && parent->gameObject()->isTemplate() != go->isTemplate()) {
        Debug::LogError(
            fmt::format("'{}' cannot move between a template and the scene", go->name()));
        return;
    }
    Vector3 p = position();
    Quaternion r = rotation();
    Vector3 s = lossyScale();
    DetachFromParent();
    if (parent) AttachChild(parent, parent->childCount());
    if (worldPositionStays) {
        SetRotation(r);
        SetPosition(p);
        if (parent) {
            Vector3 ps = parent->lossyScale();
            auto safe = [](float a, float b) { return std::abs(b) > 1e-12f ? a / b : a; };
            SetLocalScale({safe(s.x, ps.x), safe(s.y, ps.y), safe(s.z, ps.z)});
        } else {
            SetLocalScale(s);
        }
    }
    // The object may have gone under an inactive parent, or out from under one.
    if (go->world_ && !go->isTemplate()) detail::WorldAccess::RefreshActivation(*go->world_, go);
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->parent_) t = t->parent_;
    return const_cast<Transform*>(t);
}

Transform* Transform::GetChild(int32_t index) const {
    if (index < 0 || index >= childCount()) {
        throw std::out_of_range(fmt::format("Transform child out of bounds: {} of {} in '{}'",
                                            index, childCount(), gameObject()->name()));
    }
    return children()[static_cast<size_t>(index)];
}

int32_t Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    if (parent_->holes_) parent_->Compact();
    return static_cast<int32_t>(siblingIndex_);
}

void Transform::SetSiblingIndex(int32_t index) {
    if (!parent_) return;
    parent_->Compact();
    auto& list = parent_->children_;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(siblingIndex_));
    index = std::clamp<int32_t>(index, 0, static_cast<int32_t>(list.size()));
    list.insert(list.begin() + index, this);
    for (size_t i = 0; i < list.size(); ++i) list[i]->siblingIndex_ = i;
}

void Transform::DetachChildren() {
    while (!children_.empty()) children_.back()->SetParent(nullptr, true);
}

bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_) {
        if (t == &other) return true;
    }
    return false;
}

Transform* Transform::Find(std::string_view path) const {
    size_t slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    for (Transform* c : children()) {
        if (c->gameObject()->name() == head) {
            if (slash == std::string_view::npos) return c;
            if (Transform* deeper = c->Find(path.substr(slash + 1))) return deeper;
        }
    }
    return nullptr;
}

}  // namespace engine
