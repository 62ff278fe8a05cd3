#include "app/HeadlessRunner.h"

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <locale>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "app/DataFolder.h"
#include "app/FightFigures.h"
#include "app/Invariants.h"
#include "app/ProgressLine.h"
#include "app/SoakFigures.h"
#include "app/autoplay/Autopilot.h"
#include "app/autoplay/RandomPlay.h"
#include "app/replay/Replay.h"
#include "engine/audio/Audio.h"
#include "engine/core/Debug.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"

namespace voltwing::app {
namespace {

// FNV-1a over what each live object is and where it stands: two runs that drift apart in any
// position, activation or object set end with different digests.
class Digest {
public:
    void Add(const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            hash_ ^= bytes[i];
            hash_ *= 0x100000001b3ull;
        }
    }
    void Add(float value) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        Add(&bits, sizeof bits);
    }
    std::string Hex() const { return fmt::format("{:016x}", hash_); }

private:
    uint64_t hash_ = 0xcbf29ce484222325ull;
};

std::string SceneDigest(const engine::World& world) {
    Digest digest;
    world.ForEachSceneObject([&](engine::GameObject& object) {
        digest.Add(object.name().data(), object.name().size() + 1);
        unsigned char active = object.activeInHierarchy() ? 1 : 0;
        digest.Add(&active, 1);
        engine::Vector3 p = object.transform()->position();
        digest.Add(p.x);
        digest.Add(p.y);
        digest.Add(p.z);
    });
    return digest.Hex();
}

nlohmann::ordered_json VectorJson(const engine::Vector3& v) {
    return nlohmann::ordered_json::array(
        {ShortestNumber(v.x), ShortestNumber(v.y), ShortestNumber(v.z)});
}

}  // namespace

nlohmann::ordered_json ShortestNumber(float value) {
    // JSON has no infinities or NaN; reading fmt's "inf" back would have given 0.
    if (!std::isfinite(value)) return nullptr;
    if (std::trunc(value) == value && std::fabs(value) < 1e15f) {
        return static_cast<int64_t>(value);
    }
    std::istringstream in(fmt::format("{}", value));
    in.imbue(std::locale::classic());
    double result = 0;
    in >> result;
    return result;
}

void LoadSceneChecked(const std::string& scene) {
    // A scene whose set-up is incomplete fails its build; the run stops there rather than playing
    // half a scene.
    const engine::SceneLoadResult result = engine::SceneManager::TryLoadScene(scene);
    using Status = engine::SceneLoadResult::Status;
    if (result.status == Status::Unknown) {
        throw std::runtime_error(fmt::format("scene '{}' could not be loaded", scene));
    }
    if (result.status == Status::BuildFailed) throw std::runtime_error(result.message);
}

std::string LoadRequestedScene(const std::string& requested) {
    const std::string scene = requested.empty() ? engine::SceneManager::StartScene() : requested;
    if (scene.empty()) {
        engine::Debug::LogWarning("No scene is registered: running an empty world");
    } else {
        LoadSceneChecked(scene);
    }
    return scene;
}

nlohmann::ordered_json RunHeadless(const RunOptions& options) {
    return RunHeadless(options, nullptr);
}

nlohmann::ordered_json RunHeadless(const RunOptions& options,
                                   std::vector<nlohmann::ordered_json>* sceneObjects) {
    const DataFolderScope dataFolder(options.dataDir);
    engine::Random::InitState(options.seed);
    engine::Random::InitCosmetic(options.seed);

    // Real time follows the frames, so everything timed by the real clock replays too. Declared
    // before the world so the clock outlives it.
    double realNow = 0;
    // Sound is mixed into memory: nothing is heard, but the run pays what a speaker would.
    engine::AudioSession audio(engine::AudioDeviceKind::Loopback);
    engine::World world;
    world.SetRealClock([&realNow] { return realNow; });
    world.UseSyntheticRealClock(true);

    // The scene lays out its HUD for the screen the recorded run had.
    const ReplayScreen screen(options.replay.get());
    const std::string scene = LoadRequestedScene(options.scene);

    // A fight ends the run as soon as it is over, unless the pilot retries it.
    FightFigures figures;
    const bool fight = FightFigures::SceneHasFight();
    std::unique_ptr<Pilot> pilot;
    if (options.autoplay && fight) {
        auto finger = std::make_shared<engine::ScriptedInputSource>();
        world.GetSystem<engine::InputSystem>().AddSource(finger);
        if (options.randomPlay) {
            pilot = std::make_unique<RandomPlay>(finger, PilotOptions{options.seed, options.retry});
        } else {
            pilot = std::make_unique<Autopilot>(finger, PilotOptions{options.seed, options.retry});
        }
    }
    // A replay plays on where its recorded run did.
    const bool retrying = options.retry && (pilot || options.replay);
    SoakFigures soak;
    soak.Start(static_cast<int64_t>(world.SceneObjectCount()));
    ProgressLine progress(options.progress);
    if (options.record) options.record->Attach(world);
    std::optional<ReplayFeed> replay;
    if (options.replay) replay.emplace(*options.replay, world);
    int64_t frames = 0;
    while (frames < options.frames) {
        if (pilot) pilot->Fly();
        if (replay) replay->BeforeFrame();
        world.Tick(options.dt);
        realNow += options.dt;
        ++frames;
        const auto objects = static_cast<int64_t>(world.SceneObjectCount());
        soak.Frame(world.time().time, objects);
        progress.Frame(world.time().time, FightFigures::Level(), objects);
        if (!fight) continue;
#ifndef NDEBUG
        if (std::optional<std::string> broken = BrokenInvariant(world)) {
            throw std::runtime_error(fmt::format("after frame {}: {}", frames, *broken));
        }
#endif
        figures.Sample();
        if (figures.ended() && !retrying) break;
    }

    if (options.record) options.record->Ended(world);
    progress.Finish();
    soak.End(static_cast<int64_t>(world.SceneObjectCount()));

    nlohmann::ordered_json result;
    result["frames"] = frames;
    result["seconds"] = world.time().time;
    result["seed"] = options.seed;
    result["scene"] = scene;
    result["objects"] = world.SceneObjectCount();
    result["digest"] = SceneDigest(world);
    if (fight) figures.AddTo(result);
    soak.AddTo(result, options.retry);
    if (sceneObjects) {
        world.ForEachSceneObject([sceneObjects](engine::GameObject& object) {
            const engine::Transform* t = object.transform();
            nlohmann::ordered_json line;
            line["name"] = std::string(object.name());
            line["position"] = VectorJson(t->position());
            line["rotation"] = VectorJson(t->eulerAngles());
            line["scale"] = VectorJson(t->lossyScale());
            sceneObjects->push_back(std::move(line));
        });
    }
    return result;
}

}  // namespace voltwing::app
