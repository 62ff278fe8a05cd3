#pragma once
// Comparable callbacks: a receiver handle plus one of its member operations, or a free function.
// A value is an immutable, ordered list of such callables; combining and removing make new values,
// so a broadcast that holds a value keeps calling exactly what it started with.
#include <cstddef>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/Object.h"

namespace gk {

template <typename... Args>
class EventCallback;

namespace detail {

std::string Demangle(const char* mangled);

// How a type is named in the bus's messages: short names for the usual argument types, the
// unqualified class name otherwise.
template <typename T>
struct TypeName {
    static std::string Get() { return Demangle(typeid(T).name()); }
};
template <>
struct TypeName<bool> {
    static std::string Get() { return "bool"; }
};
template <>
struct TypeName<int32_t> {
    static std::string Get() { return "int"; }
};
template <>
struct TypeName<int64_t> {
    static std::string Get() { return "long"; }
};
template <>
struct TypeName<float> {
    static std::string Get() { return "float"; }
};
template <>
struct TypeName<double> {
    static std::string Get() { return "double"; }
};
template <>
struct TypeName<std::string> {
    static std::string Get() { return "string"; }
};
template <typename... A>
struct TypeName<EventCallback<A...>> {
    static std::string Get();
};

}  // namespace detail

// "EventCallback" or "EventCallback<bool>", "EventCallback<string, PanelHierarchy, EventCallback,
// int>".
template <typename... Args>
std::string CallbackTypeName() {
    if constexpr (sizeof...(Args) == 0) {
        return "EventCallback";
    } else {
        std::string out = "EventCallback<";
        bool first = true;
        ((out += (first ? "" : ", ") + detail::TypeName<Args>::Get(), first = false), ...);
        return out + ">";
    }
}

template <typename... A>
std::string detail::TypeName<EventCallback<A...>>::Get() {
    return CallbackTypeName<A...>();
}

template <typename... Args>
class EventCallback {
public:
    using FreeFunction = void (*)(Args...);

    EventCallback() = default;
    EventCallback(std::nullptr_t) {}  // NOLINT: "no callback"
    // A copy made while Instantiate copies a hierarchy rebinds receivers inside that hierarchy to
    // their copies, like every handle; otherwise copies share the immutable list.
    EventCallback(const EventCallback& other) : list_(Copied(other.list_)) {}
    EventCallback(EventCallback&&) noexcept = default;
    EventCallback& operator=(const EventCallback& other) {
        list_ = Copied(other.list_);
        return *this;
    }
    EventCallback& operator=(EventCallback&&) noexcept = default;
    ~EventCallback() = default;
    EventCallback(FreeFunction fn) {  // NOLINT
        if (!fn) return;
        Callable c;
        c.methodType = &typeid(FreeFunction);
        std::memcpy(c.method, &fn, sizeof fn);
        c.thunk = &CallFree;
        list_ = std::make_shared<const List>(List{c});
    }
    // Binds a receiver and one of its operations. The receiver is held as a handle: once it is
    // destroyed the callable is skipped. A receiver that is absent or not an engine object is
    // refused: it could never be called and would compare equal to every other such receiver.
    template <typename R, typename C>
    EventCallback(R* receiver, void (C::*method)(Args...)) {
        static_assert(std::is_base_of_v<C, R>, "the operation must belong to the receiver");
        static_assert(sizeof(method) <= kMethodBytes, "member pointer too large");
        if (!method) throw std::invalid_argument("EventCallback: the operation is absent");
        engine::Object* object = receiver ? engine::detail::ToObject(receiver) : nullptr;
        if (!object || !object->controlBlock()) {
            throw std::invalid_argument(
                "EventCallback: the receiver of a bound operation must be a live engine object");
        }
        Callable c;
        c.receiver = engine::Ref<engine::Object>(object);
        c.methodType = &typeid(method);
        std::memcpy(c.method, &method, sizeof method);
        c.thunk = &CallMember<C>;
        list_ = std::make_shared<const List>(List{c});
    }

    explicit operator bool() const noexcept { return list_ && !list_->empty(); }
    std::size_t size() const noexcept { return list_ ? list_->size() : 0; }
    static std::string TypeName() { return CallbackTypeName<Args...>(); }

    // Calls every callable in list order. The list is held for the whole call, so callables may
    // combine or remove freely.
    void operator()(Args... args) const {
        std::shared_ptr<const List> list = list_;
        if (!list) return;
        for (const Callable& c : *list) c.thunk(c, args...);
    }

    // `a` followed by the callables of `b`.
    friend EventCallback Combine(const EventCallback& a, const EventCallback& b) {
        if (!b) return a;
        if (!a) return b;
        List joined(*a.list_);
        joined.insert(joined.end(), b.list_->begin(), b.list_->end());
        return EventCallback(std::make_shared<const List>(std::move(joined)));
    }
    // `a` without the last run of callables equal to `b`'s; `a` itself when there is none.
    friend EventCallback Remove(const EventCallback& a, const EventCallback& b) {
        if (!a || !b || b.size() > a.size()) return a;
        const List& la = *a.list_;
        const List& lb = *b.list_;
        for (std::size_t start = la.size() - lb.size() + 1; start-- > 0;) {
            bool match = true;
            for (std::size_t i = 0; i < lb.size() && match; ++i) match = la[start + i] == lb[i];
            if (!match) continue;
            List rest(la.begin(), la.begin() + static_cast<std::ptrdiff_t>(start));
            rest.insert(rest.end(), la.begin() + static_cast<std::ptrdiff_t>(start + lb.size()),
                        la.end());
            if (rest.empty()) return EventCallback();
            return EventCallback(std::make_shared<const List>(std::move(rest)));
        }
        return a;
    }
    friend EventCallback operator+(const EventCallback& a, const EventCallback& b) {
        return Combine(a, b);
    }
    friend EventCallback operator-(const EventCallback& a, const EventCallback& b) {
        return Remove(a, b);
    }
    friend bool operator==(const EventCallback& a, const EventCallback& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!((*a.list_)[i] == (*b.list_)[i])) return false;
        }
        return true;
    }

private:
    static constexpr std::size_t kMethodBytes = 32;
    struct Callable {
        engine::Ref<engine::Object> receiver;  // empty for a free function
        const std::type_info* methodType = nullptr;
        alignas(std::max_align_t) unsigned char method[kMethodBytes] = {};
        void (*thunk)(const Callable&, Args...) = nullptr;

        bool operator==(const Callable& o) const {
            return receiver.controlBlock() == o.receiver.controlBlock() &&
                   *methodType == *o.methodType && std::memcmp(method, o.method, kMethodBytes) == 0;
        }
    };
    using List = std::vector<Callable>;

    explicit EventCallback(std::shared_ptr<const List> list) : list_(std::move(list)) {}

    static std::shared_ptr<const List> Copied(const std::shared_ptr<const List>& list) {
        if (!list || !engine::CloneMap::Current()) return list;
        return std::make_shared<const List>(*list);  // each receiver handle remaps as it copies
    }

    static void CallFree(const Callable& c, Args... args) {
        FreeFunction fn;
        std::memcpy(&fn, c.method, sizeof fn);
        fn(args...);
    }
    template <typename C>
    static void CallMember(const Callable& c, Args... args) {
        C* self = dynamic_cast<C*>(c.receiver.Get());
        if (!self) return;
        void (C::*method)(Args...);
        std::memcpy(&method, c.method, sizeof method);
        (self->*method)(args...);
    }

    std::shared_ptr<const List> list_;
};

}  // namespace gk
