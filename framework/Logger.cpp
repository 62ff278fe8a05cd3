/*
 * Turns a joined log line into engine log output, buffered lines or both. Logger's templates fill
 * one shared string, Write looks up the registry's logging service and passes it the line, and the
 * service's mode decides where it goes. When no service is found, Write colours the line and sends
 * it to the engine log directly. The shared string and the timer have no lock, so calls from
 * different threads must not overlap.
 */
#include "framework/Logger.h"

#include "engine/core/Debug.h"
#include "framework/ComponentManager.h"

namespace gk {

// Timer measures from this value, so ResetTimer has to run before the first step whose time
// matters.
engine::DateTime Logger::_timer;

const char* LogColorName(LogColor color) {
    // The names are indexed by the enumerator's number, so their order must match LogColor: red is
    // 15 and kNames[15] is "red". A new colour also needs the bound of 20 below raised.
    static const char* const kNames[] = {"cyan",    "black",  "blue",  "brown",     "darkblue",
                                         "magenta", "green",  "grey",  "lightblue", "lime",
                                         "maroon",  "navy",   "olive", "orange",    "purple",
                                         "red",     "silver", "teal",  "white",     "yellow"};
    auto index = static_cast<int32_t>(color);
    return index >= 0 && index < 20 ? kNames[index] : "unknown";
}

const char* LogModeName(LogMode mode) {
    switch (mode) {
        case LogMode::None:
            return "None";
        case LogMode::DEBUG:
            return "DEBUG";
        case LogMode::PrintOnGUI:
            return "PrintOnGUI";
    }
    return "unknown";
}

const std::map<LogColor, std::string>& ILoggerCompoent::color() {
    static const std::map<LogColor, std::string> table = {
        {LogColor::cyan, "\t#00ffffff"},    {LogColor::black, "#000000ff"},
        {LogColor::blue, "\t#0000ffff"},    {LogColor::brown, "#a52a2aff"},
        {LogColor::darkblue, "#0000a0ff"},  {LogColor::magenta, "#ff00ffff"},
        {LogColor::green, "#008000ff"},     {LogColor::grey, "#808080ff"},
        {LogColor::lightblue, "#add8e6ff"}, {LogColor::lime, "#00ff00ff"},
        {LogColor::maroon, "#800000ff"},    {LogColor::navy, "#000080ff"},
        {LogColor::olive, "#808000ff"},     {LogColor::orange, "#ffa500ff"},
        {LogColor::purple, "#800080ff"},    {LogColor::red, "#ff0000ff"},
        {LogColor::silver, "#c0c0c0ff"},    {LogColor::teal, "#008080ff"},
        {LogColor::white, "#ffffffff"},     {LogColor::yellow, "#ffff00ff"},
    };
    return table;
}

// The text is passed as an argument and not as the format string, so braces in a message come
// through unchanged.
std::string ColorTag(LogColor color, std::string_view text) {
    const auto& table = ILoggerCompoent::color();
    auto it = table.find(color);
    return fmt::format("<color={}>{}</color>", it == table.end() ? "" : it->second, text);
}

// The size is tested before the append: at 40 lines nothing is dropped and the append makes 41,
// while at 41 the oldest goes first. One removal is enough because each call adds one line.
void LoggerCompoent::Buffer(std::string line) {
    // More than showLine, so the buffer settles at 41 lines.
    if (static_cast<int32_t>(mLines.size()) > showLine) mLines.pop_front();
    mLines.push_back(std::move(line));
}

void LoggerCompoent::Log(const std::string& message, bool isError) {
    auto write = [&] {
        if (isError) {
            engine::Debug::LogError(message);
        } else {
            engine::Debug::Log(message);
        }
    };
    // None still buffers the line and only keeps it out of the engine log. The buffer does not
    // record whether a line was an error, and a mode outside the enumeration drops the line.
    switch (mode_) {
        case LogMode::DEBUG:
            write();
            break;
        case LogMode::PrintOnGUI:
            write();
            Buffer(message);
            break;
        case LogMode::None:
            Buffer(message);
            break;
        default:
            break;
    }
}

void LoggerCompoent::Log(const std::string& message, LogColor logColor, bool isError) {
    std::string colored = ColorTag(logColor, message);
    switch (mode_) {
        case LogMode::DEBUG:
            if (isError) {
                engine::Debug::LogError(colored);
            } else {
                engine::Debug::Log(colored);
            }
            break;
        case LogMode::PrintOnGUI:
            if (isError) {
                // In this mode an error goes to the engine log without its colour tag, while the
                // buffer gets the coloured text.
                engine::Debug::LogError(message);
            } else {
                engine::Debug::Log(colored);
            }
            // The move comes last because the engine log call above may still need the coloured
            // text.
            Buffer(std::move(colored));
            break;
        case LogMode::None:
            Buffer(std::move(colored));
            break;
        default:
            break;
    }
}

// Space is reserved once and the string is reused for each line, so lines of up to 1024 characters
// need no new allocation while they are joined.
std::string& Logger::Msg() {
    static std::string msg = [] {
        std::string s;
        s.reserve(1024);
        return s;
    }();
    return msg;
}

void Logger::Write(LogColor logColor, bool isError) {
    const std::string& line = Msg();
    // This may be the call that creates the registry. The service is looked up for each line, so
    // no pointer to it outlives the registry.
    ComponentManager* registry = ComponentManager::Instance();
    ILoggerCompoent* service = registry ? registry->GetGKComponent<ILoggerCompoent>() : nullptr;
    if (!service) {
        std::string colored = ColorTag(logColor, line);
        if (isError) {
            engine::Debug::LogError(colored);
        } else {
            engine::Debug::Log(colored);
        }
        return;
    }
    // The service gets its own copy, because a nested Logger call while it runs would clear and
    // refill the shared string.
    service->Log(std::string(line), logColor, isError);
}

void Logger::ResetTimer() {
    _timer = engine::DateTime::Now();
}

void Logger::Timer(int32_t step) {
    double ms = engine::DateTime::Now().MillisecondsSince(_timer);
    // Logger puts ", " between values, so step 3 at 12.5 ms ends in "Step , 3, : , 12.5, ms". The
    // timer restarts after the write, which keeps the cost of logging out of the next step.
    Log(LogColor::white, "--------------- Step ", step, ": ", ms, "ms");
    ResetTimer();
}

// The mode is stored in the service and not in Logger, so it lasts only as long as that service
// does.
void Logger::SetLogMode(LogMode mode) {
    ComponentManager* registry = ComponentManager::Instance();
    if (!registry) return;
    if (ILoggerCompoent* service = registry->GetGKComponent<ILoggerCompoent>()) {
        service->SetMode(mode);
    }
}

}  // namespace gk
