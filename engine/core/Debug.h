#pragma once
// The engine log: levelled lines fanned out to sinks, plus recorded debug lines.
#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

enum class LogLevel : int32_t { Debug = 0, Info = 1, Warning = 2, Error = 3 };
const char* LogLevelName(LogLevel level);

class ILogSink {
public:
    virtual ~ILogSink() = default;
    // Called for every logged line whatever its level (a sink filters for itself), on the thread
    // that logged it and outside the log's lock; the text lives only for the call.
    virtual void Write(LogLevel level, std::string_view line) = 0;
};

// How the console shows `<color=#rrggbbaa>text</color>` tags: as terminal colours, stripped, or
// rendered only when the stream is a terminal.
enum class ConsoleColors : int32_t { Auto, Render, Strip };

// The line with its colour tags turned into terminal colour codes (`render`) or removed; the rest
// of the text, and a tag that is not closed, stay as they are.
std::string RenderColorTags(std::string_view line, bool render);

// Writes to standard error, so standard output stays free for machine-readable results. Only the
// console renders colour tags: the other sinks keep each line exactly as it was logged.
class ConsoleLogSink final : public ILogSink {
public:
    explicit ConsoleLogSink(LogLevel minimum = LogLevel::Info, std::FILE* stream = stderr,
                            ConsoleColors colors = ConsoleColors::Auto);
    void Write(LogLevel level, std::string_view line) override;

private:
    LogLevel minimum_;
    std::FILE* stream_;
    bool render_;
};

class MemoryLogSink final : public ILogSink {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };
    void Write(LogLevel level, std::string_view line) override;
    std::vector<Line> Lines() const;
    // True when some line at `level` or above contains `needle`.
    bool Contains(std::string_view needle, LogLevel level = LogLevel::Debug) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

class FileLogSink final : public ILogSink {
public:
    explicit FileLogSink(const std::string& path);
    ~FileLogSink() override;
    bool IsOpen() const { return file_ != nullptr; }
    void Write(LogLevel level, std::string_view line) override;

private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
};

struct DebugLine {
    Vector3 from;
    Vector3 to;
    Color color;
    float expiresAt = 0;  // the duration until the frame ends, then the game time it expires
    bool stamped = false;
};

class Debug {
public:
    static void Log(std::string_view message) { Write(LogLevel::Info, message); }
    static void LogWarning(std::string_view message) { Write(LogLevel::Warning, message); }
    static void LogError(std::string_view message) { Write(LogLevel::Error, message); }
    static void LogDebug(std::string_view message) { Write(LogLevel::Debug, message); }
    static void Write(LogLevel level, std::string_view message);

    template <typename... Args>
    static void Logf(fmt::format_string<Args...> f, Args&&... args) {
        Write(LogLevel::Info, fmt::format(f, std::forward<Args>(args)...));
    }
    template <typename... Args>
    static void LogErrorf(fmt::format_string<Args...> f, Args&&... args) {
        Write(LogLevel::Error, fmt::format(f, std::forward<Args>(args)...));
    }

    // Sinks are shared; the console sink is installed until the first AddSink/SetSinks call
    // replaces the defaults.
    static void AddSink(std::shared_ptr<ILogSink> sink);
    static void RemoveSink(const std::shared_ptr<ILogSink>& sink);
    static void SetSinks(std::vector<std::shared_ptr<ILogSink>> sinks);
    static std::vector<std::shared_ptr<ILogSink>> Sinks();

    static void DrawLine(const Vector3& from, const Vector3& to, const Color& color = Color::white,
                         float duration = 0);
    static const std::vector<DebugLine>& DrawnLines();
    // Called by the world each frame: drops lines whose time is over.
    static void ExpireLines(float now);
    static void ClearLines();
};

}  // namespace engine
