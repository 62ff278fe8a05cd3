#pragma once
// Value-or-error results for platform calls that can fail on bad input or a hostile environment.
// The error text is meant for people: it names what was wrong (the path, the encoding, the URL).
#include <fmt/format.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace engine {

struct Failure {
    std::string message;
};

template <typename... Args>
Failure Fail(fmt::format_string<Args...> format, Args&&... args) {
    return Failure{fmt::format(format, std::forward<Args>(args)...)};
}

// Thrown by value() on a result that holds an error.
class BadResultAccess : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        Check();
        return std::get<0>(state_);
    }
    const T& value() const& {
        Check();
        return std::get<0>(state_);
    }
    T&& value() && {
        Check();
        return std::get<0>(std::move(state_));
    }
    T value_or(T fallback) const& { return ok() ? std::get<0>(state_) : std::move(fallback); }
    T value_or(T fallback) && {
        return ok() ? std::get<0>(std::move(state_)) : std::move(fallback);
    }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    // Empty when the result holds a value.
    const std::string& error() const {
        static const std::string none;
        return ok() ? none : std::get<1>(state_).message;
    }
    Failure failure() const { return Failure{error()}; }

private:
    void Check() const {
        if (!ok()) throw BadResultAccess("result holds an error: " + error());
    }
    std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : failed_(true), message_(std::move(failure.message)) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    void value() const {
        if (failed_) throw BadResultAccess("result holds an error: " + message_);
    }
    const std::string& error() const { return message_; }
    Failure failure() const { return Failure{message_}; }

private:
    bool failed_ = false;
    std::string message_;
};

using Status = Result<void>;

}  // namespace engine
