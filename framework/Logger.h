#pragma once
// Logging: the static front end Logger joins values into one line and hands it to the registry's
// logging service, which by its mode writes it to the engine log, buffers it, or both. Without a
// registry the front end writes to the engine log itself.
#include <fmt/format.h>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/core/Object.h"
#include "engine/platform/DateTime.h"
#include "framework/IComponent.h"

namespace gk {

enum class LogColor : int32_t {
    cyan = 0,
    black = 1,
    blue = 2,
    brown = 3,
    darkblue = 4,
    magenta = 5,
    green = 6,
    grey = 7,
    lightblue = 8,
    lime = 9,
    maroon = 10,
    navy = 11,
    olive = 12,
    orange = 13,
    purple = 14,
    red = 15,
    silver = 16,
    teal = 17,
    white = 18,
    yellow = 19,
};
const char* LogColorName(LogColor color);

enum class LogMode : int32_t { None = 0, DEBUG = 1, PrintOnGUI = 2 };
const char* LogModeName(LogMode mode);

// "<color=#ff0000ff>text</color>"; the colour text is empty for a value outside the table.
std::string ColorTag(LogColor color, std::string_view text);

class ILoggerCompoent : public IComponent {
public:
    virtual LogMode Mode() const { return mode_; }
    virtual void SetMode(LogMode mode) { mode_ = mode; }
    virtual void Log(const std::string& message, bool isError) = 0;
    virtual void Log(const std::string& message, LogColor logColor, bool isError) = 0;

    // The colour texts, "#" and eight hexadecimal digits (cyan and blue start with a tab).
    static const std::map<LogColor, std::string>& color();

private:
    LogMode mode_ = LogMode::None;
};

class LoggerCompoent : public ILoggerCompoent {
public:
    static constexpr int32_t showLine = 40;

    LogMode Mode() const override { return mode_; }
    void SetMode(LogMode mode) override { mode_ = mode; }
    void Log(const std::string& message, bool isError) override;
    void Log(const std::string& message, LogColor logColor, bool isError) override;

    const std::deque<std::string>& lines() const { return mLines; }

private:
    void Buffer(std::string line);

    std::deque<std::string> mLines;
    LogMode mode_ = LogMode::DEBUG;
};

namespace detail {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsRef : std::false_type {};
template <typename T>
struct IsRef<engine::Ref<T>> : std::true_type {};

template <typename T>
bool IsAbsent(const T& value) {
    if constexpr (std::is_same_v<T, std::nullptr_t> || std::is_same_v<T, std::nullopt_t>) {
        return true;
    } else if constexpr (std::is_pointer_v<T>) {
        return value == nullptr;
    } else if constexpr (IsOptional<T>::value) {
        return !value.has_value();
    } else if constexpr (IsRef<T>::value) {
        return !value;
    } else {
        (void)value;
        return false;
    }
}

// A value's own text: text as is, numbers in their shortest round-trip form, "True"/"False",
// scene objects by name, enumerations by number.
template <typename T>
void AppendText(std::string& out, const T& value) {
    if constexpr (std::is_same_v<T, std::nullptr_t> || std::is_same_v<T, std::nullopt_t>) {
        (void)out;  // absent values are joined as ",null" before this is reached
    } else if constexpr (std::is_same_v<T, bool>) {
        out += value ? "True" : "False";
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        out += std::string_view(value);
    } else if constexpr (std::is_arithmetic_v<T>) {
        fmt::format_to(std::back_inserter(out), "{}", value);
    } else if constexpr (std::is_enum_v<T>) {
        fmt::format_to(std::back_inserter(out), "{}",
                       static_cast<std::underlying_type_t<T>>(value));
    } else if constexpr (IsOptional<T>::value) {
        AppendText(out, *value);
    } else if constexpr (IsRef<T>::value) {
        AppendText(out, value.Get());
    } else if constexpr (std::is_pointer_v<T> &&
                         std::is_base_of_v<engine::Object,
                                           std::remove_cv_t<std::remove_pointer_t<T>>>) {
        out += value->name();
    } else if constexpr (fmt::is_formattable<T>::value) {
        fmt::format_to(std::back_inserter(out), "{}", value);
    } else {
        out += typeid(T).name();
    }
}

}  // namespace detail

class Logger {
public:
    template <typename... Objs>
    static void Log(LogColor logColor, const Objs&... objs) {
        GetMsg(objs...);
        Write(logColor, false);
    }
    template <typename... Objs>
    static void Log(const Objs&... objs) {
        Log(LogColor::white, objs...);
    }
    template <typename... Objs>
    static void LogError(LogColor logColor, const Objs&... objs) {
        GetMsg(objs...);
        Write(logColor, true);
    }
    template <typename... Objs>
    static void LogError(const Objs&... objs) {
        LogError(LogColor::white, objs...);
    }
    // Accepted and silent.
    template <typename... Objs>
    static void LogWarning(const Objs&...) {}
    template <typename... Args>
    static void LogFormat(std::string_view, const Args&...) {}

    static void ResetTimer();
    static void Timer(int32_t step);
    // Needs a live registry with its logging service; does nothing otherwise.
    static void SetLogMode(LogMode mode);

private:
    template <typename... Objs>
    static void GetMsg(const Objs&... objs) {
        std::string& msg = Msg();
        msg.clear();
        bool first = true;
        (Append(msg, objs, first), ...);
    }
    template <typename T>
    static void Append(std::string& msg, const T& value, bool& first) {
        if (detail::IsAbsent(value)) {
            msg += ",null";
        } else {
            if (!first) msg += ", ";
            detail::AppendText(msg, value);
        }
        first = false;
    }
    static std::string& Msg();
    static void Write(LogColor logColor, bool isError);

    static engine::DateTime _timer;
};

}  // namespace gk
