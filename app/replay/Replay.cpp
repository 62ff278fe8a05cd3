/*
 * Stores a run's pointer events as JSON lines and plays them back at the same frames. LoadReplay
 * checks a file line by line and builds a Replay from its header, its events and the optional end
 * line. Recording goes the other way: Open creates the file, Attach writes the header and starts
 * watching the input, and Ended and Finish close the run. ReplayFeed then hands the loaded events
 * to a world before each frame, while ReplayScreen lends the run the recorded screen size. Frame
 * numbers tie both sides together, so they must count alike.
 */
#include "app/replay/Replay.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

#include "app/HeadlessRunner.h"
#include "engine/core/World.h"
#include "engine/platform/Files.h"
#include "engine/render/Screen.h"

namespace voltwing::app {
namespace {

using Kind = engine::InputEvent::Kind;
using Json = nlohmann::ordered_json;

// One row serves both directions, writing through KindText and reading through KindFromText.
// Changing a word here makes files that already hold the old one fail to load.
struct KindName {
    Kind kind;
    const char* name;
};
// A mouse button is written as its finger: button 0 is the one finger of a mouse.
constexpr std::array<KindName, 8> kKinds = {{{Kind::MouseMove, "move"},
                                             {Kind::MouseDown, "press"},
                                             {Kind::MouseUp, "release"},
                                             {Kind::TouchBegin, "touch-begin"},
                                             {Kind::TouchMove, "touch-move"},
                                             {Kind::TouchEnd, "touch-end"},
                                             {Kind::TouchCancel, "touch-cancel"},
                                             {Kind::Scroll, "scroll"}}};
// A line of this kind holds the screen's new size in x and y.
constexpr const char* kScreenKind = "screen";
// The last line of a run that ended well: its frame is the run's length.
constexpr const char* kEndKind = "end";
// The largest side a GL framebuffer reliably takes.
constexpr int64_t kLargestSide = 16384;

// A kind needs a row in kKinds to be recorded as itself; without one it is written as a move.
const char* KindText(Kind kind) {
    for (const auto& k : kKinds) {
        if (k.kind == kind) return k.name;
    }
    return "move";
}

// Exact match only. The words "screen" and "end" are not in the table, as they are no input
// events; ReadEvent deals with them before it calls this.
std::optional<Kind> KindFromText(std::string_view text) {
    for (const auto& k : kKinds) {
        if (text == k.name) return k.kind;
    }
    return std::nullopt;
}

// Built from the table, so the error messages follow when a kind is added.
std::string KnownKinds() {
    std::string known = std::string(kScreenKind) + ", " + kEndKind;
    for (const auto& k : kKinds) known += (known.empty() ? "" : ", ") + std::string(k.name);
    return known;
}

// Reads one line of a replay file; every error names the file and the line.
class LineReader {
public:
    // Keeps a reference to the path, not a copy, so the string must outlive the reader; LoadReplay
    // makes a new reader for each line from its own parameter.
    LineReader(const std::string& path, size_t line) : path_(path), line_(line) {}

    template <typename... Args>
    engine::Failure Fail(fmt::format_string<Args...> format, Args&&... args) const {
        // The message is formatted first and then passed in as an argument, so braces in text
        // quoted from the file are not taken for placeholders.
        return engine::Failure{fmt::format("replay file '{}' line {}: {}", path_, line_,
                                           fmt::format(format, std::forward<Args>(args)...))};
    }

    // A whole integer field within [low, high].
    engine::Result<int64_t> Whole(const Json& line, const char* field, int64_t low,
                                  int64_t high) const {
        const auto it = line.find(field);
        // The unsigned comparison comes first because a value past the signed range would wrap
        // when read as int64_t: 18446744073709551615 would turn into -1 and pass as a finger. It
        // casts the upper bound to unsigned, so that bound must not be negative. A number written
        // as 1.0 is refused, being no integer in JSON.
        if (it == line.end() || !it->is_number_integer() ||
            (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(high)) ||
            it->get<int64_t>() < low || it->get<int64_t>() > high) {
            return Fail("\"{}\" must be a whole number from {} to {}", field, low, high);
        }
        return it->get<int64_t>();
    }

    // A number field that a float holds.
    engine::Result<float> Number(const Json& line, const char* field) const {
        const auto it = line.find(field);
        // Measured as a double before narrowing, since 1e39 does not fit a float. The negated
        // comparison refuses NaN as well.
        if (it == line.end() || !it->is_number() ||
            !(std::fabs(it->get<double>()) <= std::numeric_limits<float>::max())) {
            return Fail("\"{}\" must be a number", field);
        }
        return static_cast<float>(it->get<double>());
    }

private:
    const std::string& path_;
    size_t line_;
};

// The optional "pixels_per_mm" of a header or screen line: 0 when absent.
engine::Result<float> ReadDensity(const Json& line, const LineReader& reader) {
    // Zero means that no density was recorded, which is why a density that is present must be
    // above 0.
    if (!line.contains("pixels_per_mm")) return 0.0f;
    auto density = reader.Number(line, "pixels_per_mm");
    // Tested after narrowing to float, so a tiny value such as 1e-50, which becomes 0, is refused
    // too.
    if (!density || !(std::isfinite(*density) && *density > 0 && *density < 1e6)) {
        return reader.Fail("\"pixels_per_mm\" must be a number above 0");
    }
    return static_cast<float>(*density);
}

engine::Status ReadHeader(const Json& line, const LineReader& reader, Replay& replay) {
    const auto format = line.is_object() ? line.find("format") : line.end();
    // A line such as 42 is valid JSON, so being an object is checked before any field is used.
    if (!line.is_object() || format == line.end() || !format->is_string()) {
        return reader.Fail("not a replay: the first line has no \"format\" tag");
    }
    if (format->get<std::string>() != kReplayFormat) {
        return reader.Fail("format '{}' is not '{}'", format->get<std::string>(), kReplayFormat);
    }
    auto seed = reader.Whole(line, "seed", 0, std::numeric_limits<uint32_t>::max());
    if (!seed) return seed.failure();
    auto dt = reader.Number(line, "dt");
    // The float is what the run steps with: 1e-300 narrows to 0 and is refused, as are subnormal
    // values.
    if (!dt || !(std::isnormal(*dt) && *dt > 0 && *dt <= 1)) {
        return reader.Fail("\"dt\" must be a frame time in seconds, in (0, 1]");
    }
    // May be absent, which means false; the recorder writes it only when it is true.
    const auto retry = line.find("retry");
    if (retry != line.end() && !retry->is_boolean()) {
        return reader.Fail("\"retry\" must be true or false");
    }
    replay.seed = static_cast<uint32_t>(*seed);
    replay.dt = *dt;
    replay.retry = retry != line.end() && retry->get<bool>();
    // The screen size is optional, but width and height come as a pair: with one of them missing,
    // reading it fails. The density is read only along with a size.
    if (line.contains("width") || line.contains("height")) {
        auto width = reader.Whole(line, "width", 1, kLargestSide);
        if (!width) return width.failure();
        auto height = reader.Whole(line, "height", 1, kLargestSide);
        if (!height) return height.failure();
        replay.screen = ScreenSize{static_cast<int32_t>(*width), static_cast<int32_t>(*height)};
        auto density = ReadDensity(line, reader);
        if (!density) return density.failure();
        replay.screen->pixelsPerMillimetre = *density;
    }
    return {};
}

engine::Result<ReplayEvent> ReadEvent(const Json& line, const LineReader& reader,
                                      int64_t lastFrame) {
    if (!line.is_object()) return reader.Fail("an event must be a JSON object");
    auto frame = reader.Whole(line, "frame", 0, std::numeric_limits<int64_t>::max());
    if (!frame) return frame.failure();
    // Equal frames are fine, as one frame can hold several events. Going back is not, because
    // ReplayFeed walks the list once with a single index and would deliver such an event late.
    if (*frame < lastFrame) {
        return reader.Fail("frame {} comes after frame {}: frames never go back", *frame,
                           lastFrame);
    }
    const auto kindField = line.find("kind");
    if (kindField == line.end() || !kindField->is_string()) {
        return reader.Fail("\"kind\" must be one of {}", KnownKinds());
    }
    ReplayEvent event;
    event.frame = *frame;
    // An end line carries just its frame; LoadReplay recognises the kind itself and stores the
    // frame as the run's length instead of as an event.
    if (kindField->get<std::string>() == kEndKind) return event;
    if (kindField->get<std::string>() == kScreenKind) {
        // A screen line borrows the pointer's x and y fields for width and height, here as whole
        // numbers from 1 up.
        auto width = reader.Whole(line, "x", 1, kLargestSide);
        if (!width) return width.failure();
        auto height = reader.Whole(line, "y", 1, kLargestSide);
        if (!height) return height.failure();
        event.resize = ScreenSize{static_cast<int32_t>(*width), static_cast<int32_t>(*height)};
        auto density = ReadDensity(line, reader);
        if (!density) return density.failure();
        event.resize->pixelsPerMillimetre = *density;
        return event;
    }
    const auto kind = KindFromText(kindField->get<std::string>());
    if (!kind) {
        return reader.Fail("unknown event kind '{}' (known: {})", kindField->get<std::string>(),
                           KnownKinds());
    }
    // The whole 32-bit range is accepted, negative ids included, which makes the narrowing cast
    // below exact.
    auto finger = reader.Whole(line, "finger", std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max());
    if (!finger) return finger.failure();
    auto x = reader.Number(line, "x");
    if (!x) return x.failure();
    auto y = reader.Number(line, "y");
    if (!y) return y.failure();
    // The input never delivers a position beyond its reach, so no recorder wrote one.
    for (const auto& [name, value] : {std::pair{"x", *x}, std::pair{"y", *y}}) {
        if (std::fabs(value) > engine::kPointerReach) {
            return reader.Fail(
                "\"{}\" is {}, farther off the screen than the {} pixels a "
                "pointer reaches",
                name, value, engine::kPointerReach);
        }
    }
    event.event = {*kind, static_cast<int32_t>(*finger), {*x, *y}};
    return event;
}

}  // namespace

// Stops at the first bad line and returns its error, never a partly read replay. A file without an
// end line still loads, with `frames` left unset.
engine::Result<Replay> LoadReplay(const std::string& path) {
    auto text = engine::Files::ReadAllText(path);
    if (!text) return engine::Fail("replay: {}", text.error());
    Replay replay;
    replay.path = path;
    bool header = false;
    int64_t lastFrame = 0;
    size_t lineNumber = 0;
    std::string_view rest = *text;
    while (!rest.empty()) {
        // The views point into `text`, so nothing is copied. A last line without a newline is
        // taken whole, and the empty rest then ends the loop.
        const size_t end = rest.find('\n');
        std::string_view lineText = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        ++lineNumber;
        if (!lineText.empty() && lineText.back() == '\r') lineText.remove_suffix(1);
        // Blank lines are skipped but have been counted, so the line number in an error matches
        // what an editor shows.
        if (lineText.find_first_not_of(" \t") == std::string_view::npos) continue;
        const LineReader reader(path, lineNumber);
        // The final false turns parse exceptions off; a broken line comes back as a discarded
        // value instead.
        const Json line = Json::parse(lineText, nullptr, false);
        if (line.is_discarded()) {
            return reader.Fail("not a whole JSON line (the file may have been cut short)");
        }
        if (!header) {
            if (auto read = ReadHeader(line, reader, replay); !read) return read.failure();
            header = true;
            continue;
        }
        if (replay.frames) return reader.Fail("a line after the run's end");
        auto event = ReadEvent(line, reader, lastFrame);
        if (!event) return event.failure();
        lastFrame = event->frame;
        // ReadEvent has already made sure that "kind" is there, so at() cannot throw.
        if (line.at("kind") == kEndKind) {
            replay.frames = event->frame;
        } else {
            replay.events.push_back(*event);
        }
    }
    if (!header) {
        return engine::Fail("replay file '{}' line {}: empty, where a replay header belongs", path,
                            lineNumber + 1);
    }
    return replay;
}

// Both must match exactly because events are tied to frame numbers, not to times: one at frame 600
// falls at 10 s with a frame time of 1/60 s but at 20 s with 1/30 s.
engine::Status CheckReplayFits(const Replay& replay, uint32_t seed, float dt) {
    if (replay.seed != seed) {
        return engine::Fail("replay file '{}' was recorded with seed {}, but this run has seed {}",
                            replay.path, replay.seed, seed);
    }
    if (replay.dt != dt) {
        return engine::Fail(
            "replay file '{}' was recorded with frame time {} s, but this run steps {} s",
            replay.path, replay.dt, dt);
    }
    return {};
}

// Hands out a shared pointer because Attach calls shared_from_this, which needs shared ownership.
// An existing file is emptied here, while the header waits for Attach.
engine::Result<std::shared_ptr<ReplayRecorder>> ReplayRecorder::Open(const std::string& path,
                                                                     uint32_t seed, float dt,
                                                                     bool retry) {
    std::shared_ptr<ReplayRecorder> recorder(new ReplayRecorder(path, seed, dt, retry));
    recorder->file_.open(path, std::ios::binary | std::ios::trunc);
    if (!recorder->file_) return engine::Fail("cannot write the replay file '{}'", path);
    return recorder;
}

// Must come before any other line is written, as LoadReplay expects the header first. The screen
// size is read at this moment, so the screen should already have the size the run starts with.
void ReplayRecorder::Attach(engine::World& world) {
    Json header;
    header["format"] = kReplayFormat;
    header["seed"] = seed_;
    header["dt"] = ShortestNumber(dt_);
    if (retry_) header["retry"] = true;
    header["width"] = engine::Screen::width();
    header["height"] = engine::Screen::height();
    if (engine::Screen::densityReported())
        header["pixels_per_mm"] = ShortestNumber(engine::Screen::pixelsPerMillimetre());
    file_ << header.dump() << '\n' << std::flush;
    // The watcher holds a shared pointer to the recorder, which keeps the recorder alive as long
    // as the watcher itself. The world is held by reference, and its frame count is read anew for
    // each event.
    world.GetSystem<engine::InputSystem>().SetWatcher(
        [self = shared_from_this(), &world](const engine::InputEvent& e) {
            self->Write(world.time().frameCount, e);
        });
}

// Without this line a replay does not know its length. It has to be the last one, since LoadReplay
// refuses whatever follows it.
void ReplayRecorder::Ended(const engine::World& world) {
    Json line;
    line["frame"] = world.time().frameCount;
    line["kind"] = kEndKind;
    file_ << line.dump() << '\n' << std::flush;
}

void ReplayRecorder::ScreenResized(const engine::World& world) {
    Json line;
    // A resize between frames counts for the coming one: after frame 41 it is written as 42, and
    // ReplayFeed, which looks ahead by the same one, applies it while the count still stands at
    // 41.
    line["frame"] = static_cast<int64_t>(world.time().frameCount) + 1;
    line["kind"] = kScreenKind;
    line["x"] = engine::Screen::width();
    line["y"] = engine::Screen::height();
    if (engine::Screen::densityReported())
        line["pixels_per_mm"] = ShortestNumber(engine::Screen::pixelsPerMillimetre());
    file_ << line.dump() << '\n' << std::flush;
}

void ReplayRecorder::Write(int64_t frame, const engine::InputEvent& event) {
    Json line;
    line["frame"] = frame;
    line["kind"] = KindText(event.kind);
    line["finger"] = event.id;
    line["x"] = ShortestNumber(event.position.x);
    line["y"] = ShortestNumber(event.position.y);
    // Line by line, so that a run that crashes still leaves the events that led there.
    file_ << line.dump() << '\n' << std::flush;
}

// The stream keeps its error state, so a write that failed at any point in the run is reported
// here, not just a failed close. Once the file is closed, a further call returns success without
// looking again.
engine::Status ReplayRecorder::Finish() {
    if (!file_.is_open()) return {};
    file_.close();
    if (!file_) return engine::Fail("writing the replay file '{}' failed", path_);
    return {};
}

// Holds references to the replay and the world, so both must outlive the feed. The source is
// shared with the input system until the destructor removes it.
ReplayFeed::ReplayFeed(const Replay& replay, engine::World& world)
    : replay_(replay), world_(world), source_(std::make_shared<engine::ScriptedInputSource>()) {
    world_.GetSystem<engine::InputSystem>().AddSource(source_);
}

ReplayFeed::~ReplayFeed() {
    world_.GetSystem<engine::InputSystem>().RemoveSource(source_);
}

// To be called before each frame's tick: it looks for the number the frame is about to get, one
// past the current count.
void ReplayFeed::BeforeFrame() {
    const int64_t coming = static_cast<int64_t>(world_.time().frameCount) + 1;
    // The index stays where it stopped, so each event is delivered once. With events at frames 5,
    // 5 and 9 and the count at 4, both fives go out and the 9 waits. An event whose frame has
    // already passed goes out too instead of holding up those behind it.
    for (; next_ < replay_.events.size() && replay_.events[next_].frame <= coming; ++next_) {
        const ReplayEvent& e = replay_.events[next_];
        // A new size is set on the screen at once, whereas pointer events are queued in the source
        // for the input system to take.
        if (e.resize) {
            engine::Screen::SetResolution(e.resize->width, e.resize->height);
            engine::Screen::SetPixelsPerMillimetre(e.resize->pixelsPerMillimetre);
        } else {
            source_->Push(e.event);
        }
    }
}

// The initialisers save the present size and density before the body changes them. With no replay,
// or one without a recorded size, the screen stays as it is.
ReplayScreen::ReplayScreen(const Replay* replay)
    : before_{engine::Screen::width(), engine::Screen::height(),
              engine::Screen::pixelsPerMillimetre()},
      densityReported_(engine::Screen::densityReported()) {
    if (replay && replay->screen) {
        engine::Screen::SetResolution(replay->screen->width, replay->screen->height);
        engine::Screen::SetPixelsPerMillimetre(replay->screen->pixelsPerMillimetre);
    }
}

ReplayScreen::~ReplayScreen() {
    engine::Screen::SetResolution(before_.width, before_.height);
    // Zero again stands for an unreported density, so the value read at the start is not put back
    // as if it had been reported.
    engine::Screen::SetPixelsPerMillimetre(densityReported_ ? before_.pixelsPerMillimetre : 0);
}

}  // namespace voltwing::app
