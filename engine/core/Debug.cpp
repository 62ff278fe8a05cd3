#include "engine/core/Debug.h"

#include <algorithm>
#include <cstdio>

namespace engine {

namespace {
struct LogState {
    std::mutex mutex;
    std::vector<std::shared_ptr<ILogSink>> sinks{std::make_shared<ConsoleLogSink>()};
    std::vector<DebugLine> lines;
};
LogState& State() {
    static LogState state;
    return state;
}
}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "debug";
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "info";
}

void ConsoleLogSink::Write(LogLevel level, std::string_view line) {
    if (level < minimum_) return;
    std::fprintf(stderr, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(line.size()),
                 line.data());
}

void MemoryLogSink::Write(LogLevel level, std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.push_back({level, std::string(line)});
}

std::vector<MemoryLogSink::Line> MemoryLogSink::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool MemoryLogSink::Contains(std::string_view needle, LogLevel level) const {
    std::lock_guard lock(mutex_);
    return std::any_of(lines_.begin(), lines_.end(), [&](const Line& l) {
        return l.level >= level && l.text.find(needle) != std::string::npos;
    });
}

void MemoryLogSink::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

FileLogSink::FileLogSink(const std::string& path) : file_(std::fopen(path.c_str(), "a")) {}

FileLogSink::~FileLogSink() {
    if (file_) std::fclose(file_);
}

void FileLogSink::Write(LogLevel level, std::string_view line) {
    std::lock_guard lock(mutex_);
    if (!file_) return;
    std::fprintf(file_, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(line.size()),
                 line.data());
    std::fflush(file_);
}

void Debug::Write(LogLevel level, std::string_view message) {
    std::vector<std::shared_ptr<ILogSink>> sinks;
    {
        std::lock_guard lock(State().mutex);
        sinks = State().sinks;
    }
    for (auto& s : sinks) s->Write(level, message);
}

void Debug::AddSink(std::shared_ptr<ILogSink> sink) {
    std::lock_guard lock(State().mutex);
    State().sinks.push_back(std::move(sink));
}

void Debug::RemoveSink(const std::shared_ptr<ILogSink>& sink) {
    std::lock_guard lock(State().mutex);
    std::erase(State().sinks, sink);
}

void Debug::SetSinks(std::vector<std::shared_ptr<ILogSink>> sinks) {
    std::lock_guard lock(State().mutex);
    State().sinks = std::move(sinks);
}

std::vector<std::shared_ptr<ILogSink>> Debug::Sinks() {
    std::lock_guard lock(State().mutex);
    return State().sinks;
}

void Debug::DrawLine(const Vector3& from, const Vector3& to, const Color& color, float duration) {
    // Lines are recorded with their expiry relative to the last expiry pass.
    State().lines.push_back({from, to, color, duration});
}

const std::vector<DebugLine>& Debug::DrawnLines() {
    return State().lines;
}

void Debug::ExpireLines(float now) {
    // A line's duration counts from the frame it was drawn in: stamp new lines first.
    auto& lines = State().lines;
    std::erase_if(lines, [now](DebugLine& l) {
        if (l.expiresAt >= 0 && l.expiresAt < 1e30f && !l.stamped) {
            l.expiresAt = now + l.expiresAt;
            l.stamped = true;
            return false;
        }
        return now >= l.expiresAt;
    });
}

void Debug::ClearLines() {
    State().lines.clear();
}

}  // namespace engine
