// The event bus's typed broadcasts: each input byte adds, removes or broadcasts with one of a few
// callback types on one of a few codes; type mismatches are EventExceptions, nothing else.
#include "engine/core/Behaviour.h"
#include "framework/EventComponent.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

int calls = 0;
// The component of the current input, for callbacks that are plain functions and have no other way
// to reach it. Null between inputs.
gk::EventComponent* bus = nullptr;
// The byte after the one being applied, or 0 at the last. OnBoolRemoving reads its low bit to
// decide whether to add a listener as well.
std::uint8_t nextOp = 0;

void OnNone() {
    ++calls;
}
void OnBool(bool) {
    ++calls;
}
void OnInt(int32_t) {
    ++calls;
}
void OnText(std::string) {
    ++calls;
}
// A listener that changes the table while the broadcast that called it runs.
void OnBoolRemoving(bool) {
    ++calls;
    // Works on BossScene whatever code is being broadcast, so it may change the list being walked
    // or another one. The listener added below takes no argument, unlike the bool one removed
    // here.
    bus->RemoveListener(gk::CustomEventType::BossScene, gk::EventCallback<bool>(&OnBool));
    if (nextOp & 1) bus->AddListener(gk::CustomEventType::BossScene, gk::EventCallback<>(&OnNone));
}

void Apply(gk::EventComponent& events, std::uint8_t op) {
    // The high four bits choose a code from 5 to 7 and the low four the action: 0x4A gives 4 % 3 +
    // 5 = 6 and action 10, a bool broadcast.
    const auto code = static_cast<gk::CustomEventType>((op >> 4) % 3 + 5);
    switch (op & 0x0f) {
        case 0:
            events.AddListener(code, gk::EventCallback<>(&OnNone));
            break;
        case 1:
            events.AddListener(code, gk::EventCallback<bool>(&OnBool));
            break;
        case 2:
            events.AddListener(code, gk::EventCallback<int32_t>(&OnInt));
            break;
        case 3:
            events.AddListener(code, gk::EventCallback<std::string>(&OnText));
            break;
        case 4:
            events.AddListener(code, gk::EventCallback<bool>(&OnBoolRemoving));
            break;
        case 5:
            events.RemoveListener(code, gk::EventCallback<>(&OnNone));
            break;
        case 6:
            events.RemoveListener(code, gk::EventCallback<bool>(&OnBool));
            break;
        case 7:
            events.RemoveListener(code, gk::EventCallback<int32_t>(&OnInt));
            break;
        case 8:
            events.RemoveListener(code, gk::EventCallback<bool>(&OnBoolRemoving));
            break;
        case 9:
            events.Broadcast(code);
            break;
        case 10:
            events.Broadcast(code, true);
            break;
        case 11:
            // The type is spelled out because op alone would make this a broadcast of uint8_t.
            events.Broadcast<int32_t>(code, op);
            break;
        case 12:
            // Op doubles as the length, so the text has 12 to 252 characters.
            events.Broadcast(code, std::string(op, 'x'));
            break;
        case 13:
            // No action adds an int64_t listener, so this finds either no listener or one of
            // another type.
            events.Broadcast<int64_t>(code, op);
            break;
        case 14:
            events.RemoveListener(code, gk::EventCallback<std::string>(&OnText));
            break;
        default:
            events.RemoveListener(code, gk::EventCallback<>());
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    engine::testing::TestWorld world;
    gk::EventComponent events;
    bus = &events;
    for (std::size_t i = 0; i < size; ++i) {
        // Set before Apply, since the callback reads it while the broadcast is still running.
        nextOp = i + 1 < size ? data[i + 1] : 0;
        // Caught for each byte, so a refused operation leaves the later bytes to run on the same
        // table.
        try {
            Apply(events, data[i]);
        } catch (const gk::EventException& e) {
            if (std::string_view(e.what()).empty()) std::abort();
        }
    }
    // Cleared while events still exists, so the global never outlives what it points to.
    bus = nullptr;
    return 0;
}
