// Rigid bodies in Bullet: their mode, compound, mass, pose and settings before each step.
#include <cmath>
#include <memory>
#include <new>
#include <string>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/physics/detail/WorldImpl.h"

namespace engine::physics_detail {

namespace {
// As a new compound: no children and bounds that any child replaces.
void EmptyCompound(btCompoundShape& c) {
    while (c.getNumChildShapes() > 0) c.removeChildShapeByIndex(c.getNumChildShapes() - 1);
    // Removing children leaves the cached bounds as they were, so they are worked out again from
    // the now empty list.
    c.recalculateLocalAabb();
}
}  // namespace

// Origins may differ by up to about 1e-6 units. The quaternion dot product is taken without its
// sign because q and -q are the same rotation.
bool SameTransform(const btTransform& a, const btTransform& b) {
    return (a.getOrigin() - b.getOrigin()).length2() < 1e-12f &&
           std::fabs(a.getRotation().dot(b.getRotation())) > 1 - 1e-7f;
}

// Strips the body of its colliders and Bullet objects, then builds a fresh empty body if it is to
// be dynamic. That body is not in the world yet: the queued colliders have to attach again and
// RebuildCompound has to fill the compound first.
void WorldImpl::SetBodyMode(BodyProxy& b, bool dynamic) {
    MakeSlow(b);
    ListDynamic(b, dynamic);
    for (ColliderProxy* p : b.members) {
        if (p->inWorld) RemoveObject(*p);
        p->inCompound = false;
        p->compoundIndex = -1;
        p->needsAttach = true;
        Queue(*p);
    }
    b.solids.clear();
    Rigidbody& rb = *b.rb;
    if (b.body) {
        // Bullet's velocities are saved before the body is set aside, so they survive the change
        // of mode: the new body starts with them, and BodyAngularVelocity reads the saved one when
        // there is no body.
        rb.velocity_ = FromBt(b.body->getLinearVelocity());
        rb.angularVelocity_ = FromBt(b.body->getAngularVelocity());
        if (b.inWorld) dynamics.removeRigidBody(b.body.get());
    }
    b.inWorld = false;
    // A null body is how the velocity and sleep methods below recognise a body that is not
    // dynamic, so the old one moves to the spare slot and is kept only for its storage.
    if (b.body) b.spareBody = std::move(b.body);
    if (b.compound) b.spareCompound = std::move(b.compound);
    b.dynamic = dynamic;
    if (!dynamic) return;

    if (b.spareCompound) {
        b.compound = std::move(b.spareCompound);
        EmptyCompound(*b.compound);
    } else {
        b.compound = std::make_unique<btCompoundShape>(true, 0);
    }
    // The inertia of 1 is provisional; UpdateMass replaces it once the shapes are known. There is
    // no motion state, so the pose is set by hand further down.
    btRigidBody::btRigidBodyConstructionInfo ci(rb.mass_, nullptr, b.compound.get(),
                                                btVector3(1, 1, 1));
    ci.m_friction = kFriction;
    if (b.spareBody) {
        // Built afresh in its own storage: the same state as a new one, without the heap.
        b.body = std::move(b.spareBody);
        btRigidBody* body = b.body.get();
        body->~btRigidBody();
        new (body) btRigidBody(ci);
    } else {
        b.body = std::make_unique<btRigidBody>(ci);
    }
    // A rebuilt body has lost its earlier settings, so the user pointer that leads from Bullet
    // back to this proxy is set each time.
    b.body->setUserPointer(&b.info);
    b.body->setSleepingThresholds(0.1f, 0.1f);
    const Transform* t = rb.transform();
    btTransform tr = ToBt(t->position(), t->rotation());
    b.body->setWorldTransform(tr);
    b.body->setInterpolationWorldTransform(tr);
    b.body->setLinearVelocity(physics_detail::ToBt(rb.velocity_));
    b.body->setAngularVelocity(physics_detail::ToBt(rb.angularVelocity_));
    b.version = t->changeVersion();
    // RebuildCompound reads this flag and keeps a body with a non-finite pose out of the world.
    b.poseInvalid = !Finite(t->position()) || !Finite(t->rotation());
    b.compoundDirty = true;
    b.movedAt = stepsDone;  // Bullet wakes a body when it enters
}

void WorldImpl::UpdateMass(BodyProxy& b) {
    float mass = b.rb->mass_;
    // With no solid shapes the inertia is that of a solid ball of radius 1, 2/5 of the mass: a
    // mass of 5 gives 2 on each axis.
    btVector3 inertia(0.4f * mass, 0.4f * mass, 0.4f * mass);
    // A single unshifted shape gives its exact inertia. Otherwise the compound is asked, and
    // Bullet approximates that from the box around all children.
    if (b.solids.size() == 1 && SameTransform(b.solids[0]->local, btTransform::getIdentity())) {
        b.solids[0]->shape->calculateLocalInertia(mass, inertia);
    } else if (!b.solids.empty()) {
        b.compound->calculateLocalInertia(mass, inertia);
    }
    b.body->setMassProps(mass, inertia);
    // setMassProps changes only the local inertia; the world tensor that turns impulses into spin
    // is derived from it here.
    b.body->updateInertiaTensor();
    b.builtMass = mass;
}

void WorldImpl::RebuildCompound(BodyProxy& b) {
    if (!b.dynamic) return;
    if (b.inWorld) {
        // Leaving the world also drops the body's cached contacts, whose child indexes would no
        // longer fit the refilled compound.
        dynamics.removeRigidBody(b.body.get());
        b.inWorld = false;
    }
    // Refilled in place: the body keeps pointing at it, and its storage stays.
    std::unique_ptr<btCompoundShape> compound = std::move(b.compound);
    EmptyCompound(*compound);
    const Transform* t = b.rb->transform();
    btTransform inv = ToBt(t->position(), t->rotation()).inverse();
    b.layers = 0;
    for (size_t i = 0; i < b.solids.size(); ++i) {
        ColliderProxy& p = *b.solids[i];
        // World pose to body space: with an unrotated body at (2, 0, 0), a collider at (5, 1, 0)
        // gets the local origin (3, 1, 0).
        p.local = inv * ToBt(p.pose.position, p.pose.rotation);
        compound->addChildShape(p.local, p.shape.get());
        // Child indexes must match places in solids, because Resolve uses the index in a contact
        // point to find the collider.
        p.compoundIndex = static_cast<int32_t>(i);
        // One bit per layer: parts on layers 3 and 5 give 8 | 32 = 40.
        b.layers |= 1u << static_cast<uint32_t>(p.layer);
    }
    b.body->setCollisionShape(compound.get());
    b.compound = std::move(compound);
    // Must follow the return of the compound to the proxy, since UpdateMass reads it there.
    UpdateMass(b);
    b.compoundDirty = false;
    if (!b.poseInvalid) {
        dynamics.addRigidBody(b.body.get(), 1, -1);
        b.inWorld = true;
        b.body->activate(true);
    }
}

void WorldImpl::PushBodyPose(BodyProxy& b) {
    const Transform* t = b.rb->transform();
    Vector3 pos = t->position();
    Quaternion rot = t->rotation();
    // Recorded before the check, so a bad pose counts as seen too.
    b.version = t->changeVersion();
    if (!Finite(pos) || !Finite(rot)) {
        std::string error = fmt::format("has a non-finite pose ({}, {}, {})", pos.x, pos.y, pos.z);
        // The same message is logged once, not at each push; a good pose clears it, so a later
        // relapse is reported again.
        if (error != b.lastError) {
            b.lastError = error;
            Debug::LogError(
                fmt::format("Physics: Rigidbody of '{}' {}; it is left out of physics until fixed",
                            b.rb->gameObject()->name(), error));
        }
        if (b.inWorld) dynamics.removeRigidBody(b.body.get());
        b.inWorld = false;
        b.poseInvalid = true;
        return;
    }
    b.lastError.clear();
    btTransform tr = ToBt(pos, rot);
    b.body->setWorldTransform(tr);
    b.body->setInterpolationWorldTransform(tr);
    b.body->activate(true);
    if (b.poseInvalid) {
        b.poseInvalid = false;
        dynamics.addRigidBody(b.body.get(), 1, -1);
        b.inWorld = true;
    } else if (b.inWorld) {
        // Refreshes the broadphase box at once, as queries between steps would otherwise look for
        // the body at its old place.
        dynamics.updateSingleAabb(b.body.get());
    }
}

void WorldImpl::ApplyBodySettings(BodyProxy& b) {
    Rigidbody& rb = *b.rb;
    btRigidBody& body = *b.body;
    // Comes first because pending angular impulses below are divided by the inertia it sets.
    if (rb.mass_ != b.builtMass) UpdateMass(b);
    if (rb.useGravity_) {
        body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(physics_detail::ToBt(gravity));
    } else {
        // Without this flag Bullet would give the body the world's gravity again whenever it is
        // added to the world.
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(btVector3(0, 0, 0));
    }
    auto c = rb.constraints_;
    // A factor of 0 cancels an axis: freezing Y gives (1, 0, 1), which turns a velocity of (2, 3,
    // 4) into (2, 0, 4).
    btVector3 lf(HasFlag(c, RigidbodyConstraints::FreezePositionX) ? 0 : 1,
                 HasFlag(c, RigidbodyConstraints::FreezePositionY) ? 0 : 1,
                 HasFlag(c, RigidbodyConstraints::FreezePositionZ) ? 0 : 1);
    btVector3 af(HasFlag(c, RigidbodyConstraints::FreezeRotationX) ? 0 : 1,
                 HasFlag(c, RigidbodyConstraints::FreezeRotationY) ? 0 : 1,
                 HasFlag(c, RigidbodyConstraints::FreezeRotationZ) ? 0 : 1);
    body.setLinearFactor(lf);
    body.setAngularFactor(af);
    btVector3 v = body.getLinearVelocity();
    btVector3 w = body.getAngularVelocity();
    if (rb.hasPendingForces_) {
        v += physics_detail::ToBt(rb.pendingVelocityChange_);
        w += body.getInvInertiaTensorWorld() * physics_detail::ToBt(rb.pendingAngularImpulse_) +
             physics_detail::ToBt(rb.pendingAngularVelocityChange_);
        rb.pendingVelocityChange_ = rb.pendingAngularImpulse_ = rb.pendingAngularVelocityChange_ =
            Vector3::zero;
        rb.hasPendingForces_ = false;
        body.activate(true);
    }
    // Frozen axes hold whatever velocity was set on them.
    v *= lf;
    w *= af;
    const float dt = Time::fixedDeltaTime();
    // Dividing keeps the direction however large the drag: a drag of 2 over 0.02 s scales by 1 /
    // 1.04, about 0.96, and no value reverses the motion.
    if (rb.drag_ > 0) v *= 1 / (1 + rb.drag_ * dt);
    if (rb.angularDrag_ > 0) w *= 1 / (1 + rb.angularDrag_ * dt);
    body.setLinearVelocity(v);
    body.setAngularVelocity(w);
    // Runs after the velocities are written, so sleep also discards forces applied above. If a
    // wake is requested as well, the body ends awake but at rest.
    if (rb.sleepRequested_) {
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
        body.setActivationState(ISLAND_SLEEPING);
        rb.sleepRequested_ = false;
    }
    if (rb.wakeRequested_) {
        body.activate(true);
        rb.wakeRequested_ = false;
    }
}

Vector3 WorldImpl::BodyAngularVelocity(const BodyProxy& b) const {
    return b.body ? FromBt(b.body->getAngularVelocity()) : b.rb->angularVelocity_;
}
void WorldImpl::SetBodyVelocity(BodyProxy& b, const Vector3& v) {
    if (!b.body) return;
    b.body->setLinearVelocity(physics_detail::ToBt(v));
    b.body->activate(true);
}
void WorldImpl::SetBodyAngularVelocity(BodyProxy& b, const Vector3& w) {
    if (!b.body) return;
    b.body->setAngularVelocity(physics_detail::ToBt(w));
    b.body->activate(true);
}
bool WorldImpl::BodySleeping(const BodyProxy& b) const {
    return b.body && b.body->getActivationState() == ISLAND_SLEEPING;
}

// Expects a finite pose and a body that is not in the world yet; neither is tested here.
void WorldImpl::AddBodyToWorld(BodyProxy& b) {
    const Transform* t = b.rb->transform();
    btTransform tr = ToBt(t->position(), t->rotation());
    b.body->setWorldTransform(tr);
    b.body->setInterpolationWorldTransform(tr);
    b.version = t->changeVersion();
    dynamics.addRigidBody(b.body.get(), 1, -1);
    b.inWorld = true;
    b.body->activate(true);
}

}  // namespace engine::physics_detail
