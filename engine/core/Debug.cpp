/*
 * Passes log lines to a shared list of sinks and keeps the debug lines drawn in the world.
 * Debug::Write hands a message to each sink, which decides what to do with it: the console drops
 * levels below its minimum and handles colour tags, while the memory and file sinks keep the text
 * as given. Drawn lines stay listed until ExpireLines or ClearLines removes them.
 */
#include "engine/core/Debug.h"

#include <unistd.h>

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace engine {

namespace {
struct LogState {
    std::mutex mutex;
    std::vector<std::shared_ptr<ILogSink>> sinks{std::make_shared<ConsoleLogSink>()};
    std::vector<DebugLine> lines;
};
// A function-local static is built on first use, so logging works even from another file's static
// initialisers, and starts with a console sink.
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

namespace {

constexpr std::string_view kOpenTag = "<color=";
constexpr std::string_view kCloseTag = "</color>";
constexpr std::string_view kResetColor = "\x1b[0m";

// The terminal code for "#rrggbb" or "#rrggbbaa" (alpha is ignored); empty for anything else,
// which is then shown uncoloured. Leading blanks are allowed: some colour texts start with a tab.
std::string TerminalColor(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    if ((value.size() != 7 && value.size() != 9) || value.front() != '#') return {};
    unsigned channels[4] = {};
    for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
        const char* first = value.data() + i + 1;
        const auto [end, error] = std::from_chars(first, first + 2, channels[i / 2], 16);
        // Both digits must be used up, or "1g" would pass as 1. Alpha is parsed too, so a
        // malformed one rejects the colour. "#ff8000" gives 255, 128 and 0.
        if (error != std::errc() || end != first + 2) return {};
    }
    return fmt::format("\x1b[38;2;{};{};{}m", channels[0], channels[1], channels[2]);
}

}  // namespace

// Tags count only in pairs: an opening one needs a closing one later in the line, and a closing
// one needs a colour still open. Others stay as plain text. Without `render`, paired tags are
// removed and no codes are added.
std::string RenderColorTags(std::string_view line, bool render) {
    std::string out;
    out.reserve(line.size() + 16);
    std::vector<std::string> open;  // the colour of each open tag, innermost last
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t tag = line.find('<', at);
        if (tag == std::string_view::npos) break;
        out.append(line.substr(at, tag - at));
        const std::string_view rest = line.substr(tag);
        if (rest.starts_with(kOpenTag)) {
            const std::size_t end = rest.find('>');
            if (end != std::string_view::npos &&
                rest.find(kCloseTag, end) != std::string_view::npos) {
                // Pushed even when the colour is unreadable and the entry empty, so that its
                // closing tag still finds a partner.
                open.push_back(TerminalColor(rest.substr(kOpenTag.size(), end - kOpenTag.size())));
                if (render) out += open.back().empty() ? std::string(kResetColor) : open.back();
                at = tag + end + 1;
                continue;
            }
        } else if (rest.starts_with(kCloseTag) && !open.empty()) {
            open.pop_back();
            if (render) {
                // Terminals keep no stack of colours, so leaving an inner tag must set the outer
                // colour again.
                out += open.empty() || open.back().empty() ? std::string(kResetColor) : open.back();
            }
            at = tag + kCloseTag.size();
            continue;
        }
        out += '<';
        at = tag + 1;
    }
    if (at < line.size()) out.append(line.substr(at));
    // Two opening tags can rely on the same closing one, leaving a colour open that would run on
    // into later output.
    if (render && !open.empty()) out += kResetColor;
    return out;
}

// Auto writes colour codes only to a terminal, so output sent to a file or pipe stays plain.
ConsoleLogSink::ConsoleLogSink(LogLevel minimum, std::FILE* stream, ConsoleColors colors)
    : minimum_(minimum),
      stream_(stream),
      render_(colors == ConsoleColors::Render ||
              (colors == ConsoleColors::Auto && ::isatty(::fileno(stream)) == 1)) {}

#if defined(__EMSCRIPTEN__)
namespace {
// The browser's console sorts lines by level; everything written to standard error would show
// there as an error.
EM_JS(void, WriteToPageConsole, (int level, const char* line, int size), {
    var text = UTF8ToString(line, size);
    if (level >= 3)
        console.error(text);
    else if (level == 2)
        console.warn(text);
    else if (level == 1)
        console.info(text);
    else
        console.debug(text);
});
}  // namespace
#endif

void ConsoleLogSink::Write(LogLevel level, std::string_view line) {
    if (level < minimum_) return;
    const std::string shown = RenderColorTags(line, render_);
#if defined(__EMSCRIPTEN__)
    if (stream_ == stderr) {
        const std::string text = fmt::format("[{}] {}", LogLevelName(level), shown);
        WriteToPageConsole(static_cast<int>(level), text.c_str(), static_cast<int>(text.size()));
        return;
    }
#endif
    std::fprintf(stream_, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(shown.size()),
                 shown.data());
}

void MemoryLogSink::Write(LogLevel level, std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.push_back({level, std::string(line)});
}

// Returns a copy made under the lock, so the caller can walk it while other threads log.
std::vector<MemoryLogSink::Line> MemoryLogSink::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

// The level is a minimum: asking for Warning also finds errors. An empty needle matches any line
// that reaches the level.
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

// Appends to an existing file. When opening fails the handle is null and Write does nothing.
FileLogSink::FileLogSink(const std::string& path) : file_(std::fopen(path.c_str(), "a")) {}

FileLogSink::~FileLogSink() {
    if (file_) std::fclose(file_);
}

void FileLogSink::Write(LogLevel level, std::string_view line) {
    std::lock_guard lock(mutex_);
    if (!file_) return;
    std::fprintf(file_, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(line.size()),
                 line.data());
    // Flushed per line, so lines already written survive a crash of the program.
    std::fflush(file_);
}

void Debug::Write(LogLevel level, std::string_view message) {
    // Sinks are called from a copy, after the lock is released: a sink may then log or change the
    // list without blocking on this mutex, and the copied pointers keep it alive if it is removed
    // meanwhile.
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

// This refers to the live list: a later DrawLine can move its storage.
const std::vector<DebugLine>& Debug::DrawnLines() {
    return State().lines;
}

void Debug::ExpireLines(float now) {
    // A line's duration counts from the frame it was drawn in: stamp new lines first.
    auto& lines = State().lines;
    std::erase_if(lines, [now](DebugLine& l) {
        // A duration of 0.5 first seen at now = 10 becomes an expiry of 10.5. Zero becomes 10 but
        // is kept for this pass, so the line goes at the next one. Durations of 1e30 or more are
        // never stamped and in practice stay until ClearLines.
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
