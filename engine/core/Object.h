#pragma once
// Scene-object identity and the handles that refer to objects without owning them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "engine/core/detail/SmallBlocks.h"

namespace engine {

class Object;

// Shared by an object and every handle to it. It outlives the object while handles remain, so a
// handle to a freed object reads "destroyed" instead of touching freed memory, and a new object
// never reuses a block that an old handle still holds.
struct ControlBlock {
    Object* object = nullptr;  // null before the object is built and after it is destroyed
    uint32_t refs = 0;
    int32_t instanceId = 0;
    bool destroyed = false;

    // Blocks come from a pool: a warm game makes and drops objects without touching the heap.
    static ControlBlock* New();
    void AddRef() noexcept { ++refs; }
    void Release() noexcept {
        if (--refs == 0) Recycle(this);
    }
    bool Alive() const noexcept { return object != nullptr && !destroyed; }

private:
    static void Recycle(ControlBlock* cb) noexcept;
};

// Raised when code dereferences an empty handle or one whose object has been destroyed.
class NullReferenceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// While an Instantiate copies components, handles into the copied hierarchy are redirected to
// the copy's control blocks.
class CloneMap {
public:
    virtual ~CloneMap() = default;
    virtual ControlBlock* Find(ControlBlock* original) const = 0;
    static const CloneMap* Current() noexcept { return current_; }

    class Scope {
    public:
        explicit Scope(const CloneMap* map) : previous_(current_) { current_ = map; }
        ~Scope() { current_ = previous_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        const CloneMap* previous_;
    };

private:
    static thread_local const CloneMap* current_;
};

class Object {
public:
    Object() = default;
    // Copies keep the name; identity (control block, id) belongs to the new object.
    Object(const Object& other) : name_(other.name_) {}
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    // Objects and components come from reused blocks (see detail/SmallBlocks.h).
    static void* operator new(std::size_t size) { return detail::SmallBlockAllocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept {
        detail::SmallBlockFree(p, size);
    }
    static void* operator new(std::size_t size, std::align_val_t a) {
        return ::operator new(size, a);
    }
    static void operator delete(void* p, std::size_t size, std::align_val_t a) noexcept {
        ::operator delete(p, size, a);
    }

    int32_t GetInstanceID() const noexcept { return cb_ ? cb_->instanceId : 0; }
    const std::string& name() const noexcept { return name_; }
    virtual void SetName(std::string name) { name_ = std::move(name); }
    ControlBlock* controlBlock() const noexcept { return cb_; }

    // Engine use: binds this object to its (possibly pre-made) control block.
    void BindControlBlock(ControlBlock* cb);
    // Engine use: marks the object destroyed for every handle.
    void MarkDestroyed() noexcept;

private:
    std::string name_;
    ControlBlock* cb_ = nullptr;
};

namespace detail {
template <typename T>
Object* ToObject(T* p) {
    if constexpr (std::is_base_of_v<Object, T>) {
        return static_cast<Object*>(const_cast<std::remove_cv_t<T>*>(p));
    } else {
        return dynamic_cast<Object*>(const_cast<std::remove_cv_t<T>*>(p));
    }
}
// Byte offset of the U-to-T pointer conversion, for handles whose object does not exist yet.
template <typename T, typename U>
std::ptrdiff_t ConversionOffset() {
    // Only the pointer adjustment is wanted; the probe is never dereferenced.
    alignas(std::max_align_t) static char probe[sizeof(U)];
    U* u = reinterpret_cast<U*>(probe);
    T* t = u;
    return reinterpret_cast<char*>(t) - reinterpret_cast<char*>(u);
}
}  // namespace detail

// A non-owning handle: tests false when empty or when its object has been destroyed; compares and
// hashes by control block. Keeps the offset from the object base to T so that interface handles
// survive remapping during Instantiate.
template <typename T>
class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    Ref(T* p) {  // NOLINT: implicit by design, components hand out raw pointers
        if (!p) return;
        Object* o = detail::ToObject(p);
        if (!o || !o->controlBlock()) return;
        cb_ = o->controlBlock();
        cb_->AddRef();
        off_ = reinterpret_cast<const char*>(p) - reinterpret_cast<const char*>(o);
    }
    Ref(T& r) : Ref(&r) {}  // NOLINT
    Ref(const Ref& other) : cb_(Remap(other.cb_)), off_(other.off_) {
        if (cb_) cb_->AddRef();
    }
    Ref(Ref&& other) noexcept : cb_(other.cb_), off_(other.off_) { other.cb_ = nullptr; }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : cb_(Remap(other.controlBlock())) {  // NOLINT
        if (!cb_) return;
        cb_->AddRef();
        if (U* u = other.Get()) {
            T* t = u;
            off_ = other.offset() +
                   (reinterpret_cast<const char*>(t) - reinterpret_cast<const char*>(u));
        } else {
            off_ = other.offset() + detail::ConversionOffset<T, U>();
        }
    }
    Ref& operator=(const Ref& other) {
        if (this != &other) Ref(other).Swap(*this);
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept {
        Ref(std::move(other)).Swap(*this);
        return *this;
    }
    ~Ref() {
        if (cb_) cb_->Release();
    }
    void Swap(Ref& other) noexcept {
        std::swap(cb_, other.cb_);
        std::swap(off_, other.off_);
    }

    // The object, or null when empty or destroyed.
    T* Get() const noexcept {
        if (!cb_ || !cb_->Alive()) return nullptr;
        return reinterpret_cast<T*>(reinterpret_cast<char*>(cb_->object) + off_);
    }
    T* operator->() const {
        T* p = Get();
        if (!p) ThrowNull();
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const noexcept { return Get() != nullptr; }
    // Empty (never pointed anywhere) as opposed to pointing at a destroyed object.
    bool IsEmpty() const noexcept { return cb_ == nullptr; }
    bool IsDestroyed() const noexcept { return cb_ && cb_->destroyed; }
    void Reset() noexcept { Ref().Swap(*this); }

    template <typename U>
    Ref<U> As() const {
        if (T* p = Get()) {
            if constexpr (std::is_convertible_v<T*, U*>) {
                return Ref<U>(static_cast<U*>(p));
            } else {
                return Ref<U>(dynamic_cast<U*>(p));
            }
        }
        return {};
    }

    ControlBlock* controlBlock() const noexcept { return cb_; }
    std::ptrdiff_t offset() const noexcept { return off_; }
    int32_t GetInstanceID() const noexcept { return cb_ ? cb_->instanceId : 0; }

    template <typename U>
    bool operator==(const Ref<U>& other) const noexcept {
        return cb_ == other.controlBlock();
    }
    // Like the engine's null test: a destroyed object equals null.
    bool operator==(std::nullptr_t) const noexcept { return Get() == nullptr; }
    bool operator==(const T* p) const noexcept {
        return p ? cb_ && cb_ == detail::ToObject(const_cast<T*>(p))->controlBlock() : !Get();
    }

private:
    static ControlBlock* Remap(ControlBlock* cb) {
        if (cb) {
            if (const CloneMap* map = CloneMap::Current()) {
                if (ControlBlock* mapped = map->Find(cb)) return mapped;
            }
        }
        return cb;
    }
    [[noreturn]] static void ThrowNull() {
        throw NullReferenceError("The object of this handle is empty or has been destroyed");
    }

    ControlBlock* cb_ = nullptr;
    std::ptrdiff_t off_ = 0;
};

// Tests an optional handle-or-pointer the way gameplay code does: present and alive.
template <typename T>
bool IsAlive(const Ref<T>& r) noexcept {
    return static_cast<bool>(r);
}

}  // namespace engine

template <typename T>
struct std::hash<engine::Ref<T>> {
    size_t operator()(const engine::Ref<T>& r) const noexcept {
        return std::hash<const void*>()(r.controlBlock());
    }
};
