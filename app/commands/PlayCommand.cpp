// The default command: plays the game in a window, or headless at a fixed frame time.
#include <fmt/format.h>
#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <vector>

#include "app/AnalyticsSetup.h"
#include "app/CommandRegistry.h"
#include "app/DataFolder.h"
#include "app/HeadlessRunner.h"
#include "app/Page.h"
#include "app/WindowedRunner.h"
#include "app/replay/Replay.h"
#include "engine/core/Scene.h"
#include "engine/platform/Files.h"

namespace voltwing::app {
namespace {

// The registered scenes' names, comma-separated, in registration order.
std::string SceneList() {
    std::string known;
    for (const auto& s : engine::SceneManager::SceneNames()) known += known.empty() ? s : ", " + s;
    return known;
}

struct PlayArgs {
    bool headless = false;
    RunOptions run;
    bool seedGiven = false;
    std::string report;
    bool dumpScene = false;
    bool framesGiven = false;
    // The frame time as given, in double, so --seconds divides exactly what the user wrote.
    double dt = 1.0 / 60.0;
    bool dtGiven = false;
    std::optional<double> seconds;
    std::string screenshot;
    int32_t width = 1280;
    int32_t height = 720;
    bool fullscreen = false;
    int32_t samples = 4;
    AnalyticsOptions analytics;
    std::string recordFile;
    std::string replayFile;
};

// Frames a windowed run takes before its screenshot when no --frames is given.
constexpr int64_t kScreenshotFrames = 120;
// The world counts its frames in 32 bits: a run cannot go on longer.
constexpr int64_t kMostFrames = std::numeric_limits<int32_t>::max();

// Why --seconds at the run's frame time asks for more frames than a run takes; empty when not.
std::string WhyTooManyFrames(const PlayArgs& args) {
    const double frames = std::round(*args.seconds / args.dt);
    if (frames <= static_cast<double>(kMostFrames)) return {};
    return fmt::format("{} s at a frame time of {} s makes {:.3g} frames; a run takes at most {}",
                       *args.seconds, args.dt, frames, kMostFrames);
}

// The frames --seconds asks for at the run's frame time (which a replay may have set); a usage
// error when they do not fit.
std::optional<int64_t> FramesForSeconds(CommandContext& context, const PlayArgs& args) {
    if (std::string why = WhyTooManyFrames(args); !why.empty()) {
        context.err << "voltwing: --seconds " << why << "\n";
        return std::nullopt;
    }
    return static_cast<int64_t>(std::round(*args.seconds / args.dt));
}

// The result went to standard output whole, or the run failed: a script reading it must not take
// a cut line (a full disk, a closed pipe) for the result.
int CheckWritten(CommandContext& context, int status) {
    context.out.flush();
    if (context.out) return status;
    context.err << "voltwing: cannot write the result to standard output\n";
    return kExitFailure;
}

// Loads the replay to play; its seed and frame time serve where the command line gives none.
int LoadReplayFile(CommandContext& context, PlayArgs& args) {
    auto replay = LoadReplay(args.replayFile);
    if (!replay) {
        context.err << "voltwing: " << replay.error() << "\n";
        return kExitFailure;
    }
    // A seed from the command line is kept even if it differs, so that the check below can refuse
    // the run instead of quietly playing with another seed.
    if (!args.seedGiven) args.run.seed = replay->seed;
    args.seedGiven = true;
    // Both copies of the frame time change together: run.dt is the step of the run, args.dt turns
    // --seconds into a frame count. With a recorded dt of 0.02, --seconds 3 rounds to 150 frames.
    if (!args.dtGiven) {
        args.run.dt = replay->dt;
        args.dt = replay->dt;
    }
    if (auto fits = CheckReplayFits(*replay, args.run.seed, args.run.dt); !fits) {
        context.err << "voltwing: " << fits.error() << "\n";
        return kExitFailure;
    }
    // No --retry is lost by this: it needs --autoplay, which --replay excludes. The recorded value
    // stands in for it.
    args.run.retry = replay->retry;
    // An explicit --frames or --seconds wins over the recorded length. A recording without an end
    // line has no length, and run.frames then keeps the value it had.
    if (replay->frames && !args.framesGiven && !args.seconds) args.run.frames = *replay->frames;
    // Comes last because it moves the replay's contents out, and the lines above still read them.
    args.run.replay = std::make_shared<const Replay>(std::move(replay).value());
    return kExitOk;
}

// Opens the file the run's pointer events go to, once the seed is known. `playsOn`: the run goes
// on past a fight's end (a window, or a retrying run), so its replay must too.
int OpenRecording(CommandContext& context, PlayArgs& args, bool playsOn) {
    if (args.recordFile.empty()) return kExitOk;
    auto recorder = ReplayRecorder::Open(args.recordFile, args.run.seed, args.run.dt, playsOn);
    if (!recorder) {
        context.err << "voltwing: " << recorder.error() << "\n";
        return kExitFailure;
    }
    args.run.record = *recorder;
    return kExitOk;
}

// The run's status, or a failure when the recording could not be written whole.
int FinishRecording(CommandContext& context, PlayArgs& args, int status) {
    if (!args.run.record) return status;
    if (auto finished = args.run.record->Finish(); !finished) {
        context.err << "voltwing: " << finished.error() << "\n";
        return kExitFailure;
    }
#if defined(__EMSCRIPTEN__)
    // A page keeps the file only in memory: it offers it for download.
    if (status == kExitOk) TellPage("recorded", args.run.record->path());
#endif
    return status;
}

int PlayWindowed(CommandContext& context, PlayArgs& args) {
    if (!args.seedGiven) args.run.seed = std::random_device{}();
    WindowedOptions options;
    options.run = args.run;
    options.screenshot = args.screenshot;
    options.width = args.width;
    options.height = args.height;
    options.fullscreen = args.fullscreen;
    options.samples = args.samples;
    if (args.seconds) {
        const auto frames = FramesForSeconds(context, args);
        if (!frames) return kExitUsage;
        options.frames = *frames;
    } else if (args.framesGiven)
        options.frames = args.run.frames;
    else if (!args.screenshot.empty())
        options.frames = kScreenshotFrames;
    if (args.framesGiven && args.run.frames == 0) {
        context.err << "voltwing: --frames 0 leaves nothing to show in a window\n";
        return kExitUsage;
    }
    if (args.run.replay && !args.seconds && !args.framesGiven) options.frames = args.run.frames;
    auto analytics = AnalyticsSession::Open(args.analytics);
    if (!analytics) {
        context.err << "voltwing: " << analytics.error() << "\n";
        return kExitFailure;
    }
    options.analytics = std::move(analytics).value();
    if (int opened = OpenRecording(context, args, true); opened != kExitOk) return opened;
    options.run.record = args.run.record;
#if defined(__EMSCRIPTEN__)
    // The page's run goes on after this returns and finishes its recording when it ends.
    return RunWindowed(options, context.out, context.err);
#else
    return FinishRecording(context, args, RunWindowed(options, context.out, context.err));
#endif
}

int Play(CommandContext& context, PlayArgs& args) {
    args.run.dataDir = ResolveDataFolder(args.run.dataDir);
    if (args.run.randomPlay && !args.headless) {
        context.err << "voltwing: --autoplay random runs headless only; add --headless\n";
        return kExitUsage;
    }
    if (!args.replayFile.empty()) {
        // A replay plays headless: it is a test, not a show. A page, though, shows it in its
        // canvas unless asked for the result alone.
        if (!args.screenshot.empty()) {
            context.err << "voltwing: --replay plays headless; --screenshot needs a window\n";
            return kExitUsage;
        }
        if (int loaded = LoadReplayFile(context, args); loaded != kExitOk) return loaded;
#if !defined(__EMSCRIPTEN__)
        args.headless = true;
#endif
    }
    if (!args.headless) return PlayWindowed(context, args);
    if (!args.screenshot.empty()) {
        context.err << "voltwing: --screenshot needs a window; leave out --headless\n";
        return kExitUsage;
    }
    if (!args.seedGiven) args.run.seed = std::random_device{}();
    if (args.seconds) {
        const auto frames = FramesForSeconds(context, args);
        if (!frames) return kExitUsage;
        args.run.frames = *frames;
    }

    // Open the report before the run, so a bad path fails at once rather than after it.
    std::ofstream report;
    if (!args.report.empty()) {
        report.open(args.report, std::ios::binary | std::ios::trunc);
        if (!report) {
            context.err << "voltwing: cannot write the report file '" << args.report << "'\n";
            return kExitFailure;
        }
    }

    auto analytics = AnalyticsSession::Open(args.analytics);
    if (!analytics) {
        context.err << "voltwing: " << analytics.error() << "\n";
        return kExitFailure;
    }

    // Progress only where a person watches: in a pipe or a log it would be noise.
    if (context.errIsTerminal) args.run.progress = &context.err;
    const bool playsOn = args.run.retry && (args.run.autoplay || args.run.replay);
    if (int opened = OpenRecording(context, args, playsOn); opened != kExitOk) return opened;
    std::vector<nlohmann::ordered_json> sceneObjects;
    nlohmann::ordered_json result = RunHeadless(args.run, args.dumpScene ? &sceneObjects : nullptr);
    result["analytics_events"] = (*analytics)->eventCount();
    // Only when the file missed some: a result is otherwise the same bytes for a seed.
    if (const std::size_t lost = (*analytics)->lostCount(); lost > 0) {
        result["analytics_lost"] = lost;
    }
    std::string json = result.dump();
    context.out << json << "\n";
    for (const auto& object : sceneObjects) context.out << object.dump() << "\n";
    // The report and the recording are finished whatever became of standard output, so that
    // neither is left half written.
    int status = CheckWritten(context, kExitOk);
    if (report.is_open()) {
        report << json << "\n";
        report.close();
        if (!report) {
            context.err << "voltwing: writing the report file '" << args.report << "' failed\n";
            status = kExitFailure;
        }
    }
    status = FinishRecording(context, args, status);
    // A page's run cannot wait for the collector: it gets the last batches after the run.
    AnalyticsSession::CloseInBackground(std::move(analytics).value());
    return status;
}

// Plain decimal only: CLI11's own integer parsing reads "010" as octal and "0x10" as hex, which
// would silently change a seed or a frame count.
template <typename T>
T ParseDecimal(const std::string& option, const std::string& text) {
    T value{};
    const char* end = text.data() + text.size();
    // from_chars takes no leading space or plus sign and stops at the first character that does
    // not fit. For a 32-bit seed "010" gives 10, while "0x10" stops at the x, "4294967296" is out
    // of range and "-1" is no unsigned number, so those three are refused.
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) {
        throw CLI::ValidationError(option, "'" + text + "' is not a whole number in range");
    }
    return value;
}

void SetupPlay(CommandContext& context) {
    auto args = std::make_shared<PlayArgs>();
    CLI::App& app = context.root;
    app.add_flag("--headless", args->headless, "Run without a window at a fixed frame time");
    app.add_option_function<std::string>(
           "--frames",
           [args](const std::string& text) {
               args->run.frames = ParseDecimal<int64_t>("--frames", text);
               args->framesGiven = true;
               if (args->run.frames < 0 || args->run.frames > kMostFrames) {
                   throw CLI::ValidationError("--frames", "must be a whole number from 0 to " +
                                                              std::to_string(kMostFrames));
               }
           },
           "Frames to run (headless default 600; in a window, until it closes)")
        ->type_name("N");
    CLI::Option* frames = app.get_option("--frames");
    app.add_option_function<std::string>(
           "--seconds",
           [args](const std::string& text) {
               // The whole text, as a plain decimal: "" or "5s" must not pass as 0 or 5, nor
               // "0x1p3" as 8.
               const bool plain =
                   !text.empty() && text.find_first_not_of("0123456789.eE+-") == std::string::npos;
               char* end = nullptr;
               const double seconds = plain ? std::strtod(text.c_str(), &end) : -1;
               constexpr double kLongest = 1e9;
               if (!plain || end != text.c_str() + text.size() ||
                   !(seconds >= 0 && seconds <= kLongest)) {
                   throw CLI::ValidationError(
                       "--seconds", "'" + text + "' is not a number of seconds from 0 to 1e9");
               }
               args->seconds = seconds;
           },
           "Seconds of fight to run headless: frames = S / D, rounded (instead of --frames)")
        ->type_name("S")
        ->excludes(frames);
    app.add_option_function<std::string>(
           "--seed",
           [args](const std::string& text) {
               args->run.seed = ParseDecimal<uint32_t>("--seed", text);
               args->seedGiven = true;
           },
           "Gameplay seed, 0 to 4294967295 (default: a fresh one, reported in the result)")
        ->type_name("S");
    app.add_option_function<double>(
           "--dt",
           [args](double given) {
               // Checked as the float the run steps with: 1e-300 is a fine double but a zero
               // (or subnormal) frame time.
               const auto dt = static_cast<float>(given);
               if (!(std::isnormal(dt) && dt > 0 && dt <= 1)) {
                   throw CLI::ValidationError("--dt", "must be a frame time in seconds, in (0, 1]");
               }
               args->run.dt = dt;
               args->dt = given;
               args->dtGiven = true;
           },
           "Frame time in seconds for headless runs (default 1/60)")
        ->type_name("D");
    // The scenes are whatever content/ registered at static initialisation (see SceneManager).
    const std::string known = SceneList();
    const std::string start = engine::SceneManager::StartScene();
    app.add_option("--scene", args->run.scene,
                   "Scene to start in: " + (known.empty() ? "none registered" : known) +
                       " (default: " + (start.empty() ? "the start scene" : start) + ")")
        ->check(CLI::Validator(
            [](const std::string& name) {
                if (engine::SceneManager::HasScene(name)) return std::string();
                const std::string known = SceneList();
                return "unknown scene '" + name + "' (known: " + (known.empty() ? "none" : known) +
                       ")";
            },
            ""))
        ->type_name("NAME");
    app.add_option("--report", args->report, "Also write the JSON result to this file")
        ->type_name("FILE");
    CLI::Option* autoplay =
        app.add_option_function<std::string>(
               "--autoplay",
               [args](const std::string& mode) {
                   if (mode != "" && mode != "random") {
                       throw CLI::ValidationError("--autoplay",
                                                  "'" + mode +
                                                      "' is no player; leave it out or say "
                                                      "'random'");
                   }
                   args->run.autoplay = true;
                   args->run.randomPlay = mode == "random";
                   // Random play goes on through the ending: the retry control is one it presses.
                   if (args->run.randomPlay) args->run.retry = true;
               },
               "Let the computer play the fight through the pointer (drags to dodge and pick up "
               "props, shots, the beam at bosses, missiles when ready); 'random' presses, drags "
               "and releases anywhere at random "
               "(seeded by --seed) and plays on through the ending, headless only")
            ->type_name("[random]")
            ->expected(0, 1);
    app.add_flag("--retry", args->run.retry,
                 "With --autoplay: retry every fight that ends until the run's time is used up; "
                 "the result then sums the fights' figures")
        ->needs(autoplay);
    app.add_option("--replay-record", args->recordFile,
                   "Write the run's pointer events to this file as JSON lines, for --replay (a "
                   "windowed run then steps fixed frames of --dt)")
        ->type_name("FILE");
    app.add_option("--replay", args->replayFile,
                   "Play a run recorded with --replay-record again, headless, with the pointer "
                   "events from this file (seed and frame time from it unless given)")
        ->type_name("FILE")
        ->excludes(autoplay);
    app.add_option("--data-dir", args->run.dataDir,
                   "Folder (or URL) of the game's raw data files (default: $VOLTWING_DATA_DIR, "
                   "else the assets/StreamingAssets of the install or build)")
        ->check(CLI::Validator(
            [](const std::string& dir) {
                if (engine::Path::IsUrl(dir) || engine::Files::IsDirectory(dir)) {
                    return std::string();
                }
                return "'" + dir + "' is not a folder";
            },
            ""))
        ->type_name("DIR");
    app.add_option("--screenshot", args->screenshot,
                   "In a window, write the last frame to this PNG file (after --frames, default "
                   "120)")
        ->type_name("FILE");
    // The largest side a GL framebuffer reliably takes.
    constexpr int32_t kLargestSide = 16384;
    auto side = [](const char* option, int32_t& into) {
        return [option, &into](const std::string& text) {
            into = ParseDecimal<int32_t>(option, text);
            if (into < 1 || into > kLargestSide) {
                throw CLI::ValidationError(option, "must be between 1 and 16384 pixels");
            }
        };
    };
    app.add_option_function<std::string>("--width", side("--width", args->width),
                                         "Window width in pixels (default 1280)")
        ->type_name("W");
    app.add_option_function<std::string>("--height", side("--height", args->height),
                                         "Window height in pixels (default 720)")
        ->type_name("H");
    // Past any GL's multisampling; anything up to it that the GL cannot give falls back to the
    // nearest it can, with a log line.
    constexpr int32_t kMostSamples = 1024;
    app.add_option_function<std::string>(
           "--msaa",
           [args](const std::string& text) {
               args->samples = ParseDecimal<int32_t>("--msaa", text);
               if (args->samples < 0 || args->samples > kMostSamples)
                   throw CLI::ValidationError("--msaa", "must be between 0 and 1024 samples");
           },
           "Anti-aliasing: samples per pixel in a window or off screen (default 4; 0 or 1 turns "
           "it off); a count the GL cannot give falls back to the nearest it can")
        ->type_name("N");
    app.add_flag("--fullscreen", args->fullscreen,
                 "Fill the primary monitor at its own resolution (instead of --width/--height)");
    app.add_flag("--dump-scene", args->dumpScene,
                 "After a headless run, also print every scene object (name, world position, "
                 "rotation in Euler degrees, scale) as one JSON line each");
    AddAnalyticsOptions(app, args->analytics);
    // Checked with the whole command line known, so that the usage shows with the error; a
    // replay's own frame time is checked again once the file is read.
    app.parse_complete_callback([args] {
        if (!args->seconds) return;
        if (std::string why = WhyTooManyFrames(*args); !why.empty()) {
            throw CLI::ValidationError("--seconds", why);
        }
    });

    context.action = [&context, args] { return Play(context, *args); };
}

[[maybe_unused]] const bool registeredPlay = RegisterCommand("", SetupPlay);

}  // namespace
}  // namespace voltwing::app
