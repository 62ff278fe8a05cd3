/*
 * Tests the event bus, which maps event codes to typed callbacks, and the callback values it
 * stores. A callback pairs a receiver with an operation, and adding callbacks joins them into an
 * ordered list. Recorder components write their calls to a journal, so order, arguments and
 * skipped calls can be compared as text. Misuse of the bus raises an EventException, and the tests
 * compare its full message. The later tests use callbacks without the bus: combining, copying with
 * an object, and refusing bad receivers.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/testing/TestWorld.h"
#include "framework/EventComponent.h"
#include "framework/ViewComponent.h"

namespace gk {
namespace {

using engine::testing::TestWorld;

// Listeners that record every call into one shared journal.
class Recorder : public engine::Behaviour {
public:
    // Must point to a journal before a callback runs, since the handlers write through it
    // unchecked.
    std::vector<std::string>* journal = nullptr;
    std::string tag;
    EventComponent* bus = nullptr;
    EventCallback<bool> toRemove;

    void OnBool(bool v) { journal->push_back(tag + (v ? ":true" : ":false")); }
    void OnBoolOther(bool) { journal->push_back(tag + ":other"); }
    void OnNone() { journal->push_back(tag + ":none"); }
    void OnPanel(std::string path, EventCallback<> cb) {
        journal->push_back(tag + ":" + path);
        // An empty callback tests false, so a null argument is skipped here.
        if (cb) cb();
    }
    // Changes the listener list from inside a broadcast; `toRemove` names the listener to take
    // out.
    void RemoveOther(bool) {
        journal->push_back(tag + ":removing");
        bus->RemoveListener(CustomEventType::BossScene, toRemove);
    }
};

class EventBus : public ::testing::Test {
protected:
    // Each recorder gets an object of its own, so two of them with the same operation are still
    // different receivers.
    Recorder* Make(const std::string& tag) {
        auto* r = engine::GameObject::Create(tag)->AddComponent<Recorder>();
        r->journal = &journal;
        r->tag = tag;
        r->bus = &bus;
        return r;
    }
    // The message of the EventException `fn` raises; fails when it raises none.
    template <typename Fn>
    std::string ErrorOf(Fn&& fn) {
        try {
            fn();
        } catch (const EventException& e) {
            return e.what();
        }
        // Returning normally marks the test as failed, so a missing error cannot pass as an empty
        // message.
        ADD_FAILURE() << "no EventException";
        return {};
    }

    TestWorld tw;
    EventComponent bus;
    std::vector<std::string> journal;
};

TEST_F(EventBus, CallsListenersInRegistrationOrderWithTheArguments) {
    Recorder* a = Make("a");
    Recorder* b = Make("b");
    bus.AddListener(CustomEventType::BossScene, EventCallback<bool>(a, &Recorder::OnBool));
    bus.AddListener(CustomEventType::BossScene, EventCallback<bool>(b, &Recorder::OnBool));
    bus.Broadcast(CustomEventType::BossScene, true);
    // The written type and the one deduced from the argument above are both bool, so they reach
    // the same listeners.
    bus.Broadcast<bool>(CustomEventType::BossScene, false);
    EXPECT_EQ(journal, (std::vector<std::string>{"a:true", "b:true", "a:false", "b:false"}));
    // Another code with no entry: nothing happens, nothing is raised.
    bus.Broadcast(CustomEventType::GameStart, true);
}

TEST_F(EventBus, AddingAnotherTypeRaisesAndKeepsTheTable) {
    Recorder* a = Make("a");
    bus.AddListener(CustomEventType::BossScene, EventCallback<bool>(a, &Recorder::OnBool));
    EXPECT_EQ(ErrorOf([&] {
                  bus.AddListener(CustomEventType::BossScene,
                                  EventCallback<>(a, &Recorder::OnNone));
              }),
              "尝试为事件BossScene添加不同类型的委托，当前事件所对应的委托是EventCallback<bool>，"
              "要添加的委托类型为EventCallback");
    // The refused callback must leave no trace: one entry remains, and its bool listener still
    // runs below.
    ASSERT_EQ(bus.m_EventTable.size(), 1u);
    bus.Broadcast(CustomEventType::BossScene, true);
    EXPECT_EQ(journal, (std::vector<std::string>{"a:true"}));
}

TEST_F(EventBus, RemovalErrorsNameTheCodeAndTypes) {
    Recorder* a = Make("a");
    // The code is looked up first, so a code that was never added is reported as such before types
    // are compared.
    EXPECT_EQ(ErrorOf([&] {
                  bus.RemoveListener(CustomEventType::GameEnd,
                                     EventCallback<bool>(a, &Recorder::OnBool));
              }),
              "移除监听错误：没有事件码GameEnd");
    bus.AddListener(CustomEventType::HideUI,
                    EventCallback<std::string, EventCallback<>>(a, &Recorder::OnPanel));
    EXPECT_EQ(ErrorOf([&] {
                  bus.RemoveListener(CustomEventType::HideUI,
                                     EventCallback<bool>(a, &Recorder::OnBool));
              }),
              "移除监听错误：尝试为事件HideUI移除不同类型的委托，当前委托类型为"
              "EventCallback<string, EventCallback>，要移除的委托类型为EventCallback<bool>");
    // The entry holds a string and a callback, so a broadcast of one bool does not fit and is
    // refused before any listener runs, as the empty journal shows.
    EXPECT_EQ(ErrorOf([&] { bus.Broadcast(CustomEventType::HideUI, true); }),
              "广播事件错误：事件HideUI对应委托具有不同的类型");
    // The broadcast's type is the written one: a const char* is not a string.
    EXPECT_EQ(ErrorOf([&] { bus.Broadcast(CustomEventType::HideUI, "p", EventCallback<>()); }),
              "广播事件错误：事件HideUI对应委托具有不同的类型");
    EXPECT_TRUE(journal.empty());
    // With the types written out, "p" becomes a string and nullptr an empty callback, which
    // matches the entry; OnPanel then notes the path and calls nothing.
    bus.Broadcast<std::string, EventCallback<>>(CustomEventType::HideUI, "p", nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"a:p"}));
}

TEST_F(EventBus, TheSameCallbackTwiceIsCalledTwiceAndRemovedOnceAtATime) {
    Recorder* a = Make("a");
    EventCallback<bool> cb(a, &Recorder::OnBool);
    bus.AddListener(CustomEventType::BossScene, cb);
    bus.AddListener(CustomEventType::BossScene, cb);
    bus.Broadcast(CustomEventType::BossScene, true);
    EXPECT_EQ(journal.size(), 2u);
    // A different operation of the same receiver, and the same operation of another receiver,
    // are different callbacks: removing them changes nothing.
    bus.RemoveListener(CustomEventType::BossScene, EventCallback<bool>(a, &Recorder::OnBoolOther));
    bus.RemoveListener(CustomEventType::BossScene,
                       EventCallback<bool>(Make("b"), &Recorder::OnBool));
    // Built anew, yet equal to `cb`, because receiver and operation decide equality. It takes out
    // one of the two registrations, so the next broadcast is heard once.
    bus.RemoveListener(CustomEventType::BossScene, EventCallback<bool>(a, &Recorder::OnBool));
    journal.clear();
    bus.Broadcast(CustomEventType::BossScene, false);
    EXPECT_EQ(journal, (std::vector<std::string>{"a:false"}));
    // The last one goes with its entry: the code is unknown again.
    bus.RemoveListener(CustomEventType::BossScene, cb);
    EXPECT_TRUE(bus.m_EventTable.empty());
    bus.Broadcast(CustomEventType::BossScene, true);
    // Broadcasting an unknown code is silent, but removing from one is an error.
    EXPECT_EQ(ErrorOf([&] { bus.RemoveListener(CustomEventType::BossScene, cb); }),
              "移除监听错误：没有事件码BossScene");
}

// Adding an empty callback creates the entry without anything in it. Broadcasting or removing then
// fails, each with its own message, and neither drops the entry.
TEST_F(EventBus, AnAbsentCallbackLeavesAnEntryWithoutCallbacks) {
    bus.AddListener(CustomEventType::ShowTip, EventCallback<bool>());
    ASSERT_EQ(bus.m_EventTable.count(CustomEventType::ShowTip), 1u);
    EXPECT_EQ(ErrorOf([&] { bus.Broadcast(CustomEventType::ShowTip, true); }),
              "广播事件错误：事件ShowTip对应委托具有不同的类型");
    EXPECT_EQ(ErrorOf([&] {
                  bus.RemoveListener(CustomEventType::ShowTip,
                                     EventCallback<bool>(Make("a"), &Recorder::OnBool));
              }),
              "移除监听错误：事件ShowTip没有对应的委托");
    EXPECT_EQ(bus.m_EventTable.count(CustomEventType::ShowTip), 1u);
    // Such an entry takes a callback of any type.
    bus.AddListener(CustomEventType::ShowTip, EventCallback<>(Make("b"), &Recorder::OnNone));
    bus.Broadcast(CustomEventType::ShowTip);
    EXPECT_EQ(journal, (std::vector<std::string>{"b:none"}));
}

// A broadcast runs the list as it stood at the start. While b removes c, the running broadcast
// still calls c, giving a, b, c; the next one gives only a and b.
TEST_F(EventBus, ARemovalDuringABroadcastAppliesFromTheNextOne) {
    Recorder* a = Make("a");
    Recorder* b = Make("b");
    Recorder* c = Make("c");
    b->toRemove = EventCallback<bool>(c, &Recorder::OnBool);
    bus.AddListener(CustomEventType::BossScene, EventCallback<bool>(a, &Recorder::OnBool));
    bus.AddListener(CustomEventType::BossScene, EventCallback<bool>(b, &Recorder::RemoveOther));
    bus.AddListener(CustomEventType::BossScene, b->toRemove);
    bus.Broadcast(CustomEventType::BossScene, true);
    EXPECT_EQ(journal, (std::vector<std::string>{"a:true", "b:removing", "c:true"}));
    journal.clear();
    // Without this, b would try on the second broadcast to remove c, which is already gone.
    b->toRemove = EventCallback<bool>();  // removing nothing is no error
    bus.Broadcast(CustomEventType::BossScene, false);
    EXPECT_EQ(journal, (std::vector<std::string>{"a:false", "b:removing"}));
}

TEST_F(EventBus, AnErrorInACallbackEndsTheBroadcast) {
    Recorder* a = Make("a");
    Recorder* b = Make("b");
    bus.AddListener(CustomEventType::BossScene, EventCallback<bool>(a, &Recorder::OnBool));
    // A static function needs no receiver, so this callback is made from the function alone.
    struct Thrower {
        static void Raise(bool) { throw std::runtime_error("listener failed"); }
    };
    bus.AddListener(CustomEventType::BossScene, EventCallback<bool>(&Thrower::Raise));
    bus.AddListener(CustomEventType::BossScene, EventCallback<bool>(b, &Recorder::OnBool));
    EXPECT_THROW(bus.Broadcast(CustomEventType::BossScene, true), std::runtime_error);
    // The exception passes through Broadcast to the caller, and b, registered after the thrower,
    // is not called.
    EXPECT_EQ(journal, (std::vector<std::string>{"a:true"}));
}

// Adding and subtracting give new values and leave the operands as they were: `one` still has one
// callback after `two` is made from it, and `two` still has both after `back` is taken from it.
TEST(EventCallbackValue, CombinedValuesNeverChange) {
    TestWorld tw;
    std::vector<std::string> journal;
    auto* r = engine::GameObject::Create("r")->AddComponent<Recorder>();
    r->journal = &journal;
    r->tag = "r";
    EventCallback<bool> one(r, &Recorder::OnBool);
    EventCallback<bool> two = one + EventCallback<bool>(r, &Recorder::OnBoolOther);
    EventCallback<bool> back = two - one;
    EXPECT_EQ(one.size(), 1u);
    EXPECT_EQ(two.size(), 2u);
    EXPECT_EQ(back, EventCallback<bool>(r, &Recorder::OnBoolOther));
    // Taking a callback from itself leaves an empty value, which tests false.
    EXPECT_FALSE(one - one);
    two(true);
    EXPECT_EQ(journal, (std::vector<std::string>{"r:true", "r:other"}));
    // A destroyed receiver is skipped, not called.
    engine::DestroyImmediate(r->gameObject());
    journal.clear();
    // `two` still holds both callbacks to the destroyed component, so it notices by itself that
    // the receiver is gone.
    two(true);
    EXPECT_TRUE(journal.empty());
}

// Authored callback field, bound by whoever sets the object up.
class Pinger : public engine::Behaviour {
public:
    int pings = 0;
    EventCallback<> onPing;
    void Ping() { ++pings; }
};

// Copying an object redirects callbacks that point to the object itself, while those to other
// objects stay as they are. Otherwise pressing a copy would act on the original.
TEST(EventCallbackValue, AnInstantiatedCopyCallsItsOwnReceiverAndKeepsOutsideOnes) {
    TestWorld tw;
    auto* original = engine::GameObject::Create("p")->AddComponent<Pinger>();
    auto* outside = engine::GameObject::Create("q")->AddComponent<Pinger>();
    original->onPing =
        EventCallback<>(original, &Pinger::Ping) + EventCallback<>(outside, &Pinger::Ping);
    auto* copy = engine::Instantiate(engine::Ref<engine::GameObject>(original->gameObject()))
                     ->GetComponent<Pinger>();
    ASSERT_NE(copy, nullptr);
    copy->onPing();
    // One call through the copy reaches the copy and `outside` but not the original; the call
    // through the original below leaves the copy's count at 1.
    EXPECT_EQ(copy->pings, 1);
    EXPECT_EQ(original->pings, 0);
    EXPECT_EQ(outside->pings, 1);
    original->onPing();
    EXPECT_EQ(original->pings, 1);
    EXPECT_EQ(copy->pings, 1);
}

// Such callbacks fail when they are built, not later when an event is sent. The three cases are a
// receiver that is no engine object, a null receiver, and a null operation on a live one.
TEST(EventCallbackValue, RefusesAReceiverThatCouldNeverBeCalled) {
    TestWorld tw;
    struct Plain {
        virtual ~Plain() = default;
        void Run() {}
    };
    Plain plain;
    Pinger* none = nullptr;
    EXPECT_THROW(EventCallback<>(&plain, &Plain::Run), std::invalid_argument);
    EXPECT_THROW(EventCallback<>(none, &Pinger::Ping), std::invalid_argument);
    void (Pinger::*noOperation)() = nullptr;
    auto* live = engine::GameObject::Create("p")->AddComponent<Pinger>();
    EXPECT_THROW(EventCallback<>(live, noOperation), std::invalid_argument);
}

TEST(EventCallbackValue, TypeNamesShowTheArgumentTypes) {
    EXPECT_EQ(EventCallback<>::TypeName(), "EventCallback");
    EXPECT_EQ(EventCallback<bool>::TypeName(), "EventCallback<bool>");
    // std::string is shown as string and int32_t as int, and a callback among the arguments is
    // named by the same rule. The bus puts these names into its type errors.
    EXPECT_EQ((EventCallback<std::string, PanelHierarchy, EventCallback<>, int32_t>::TypeName()),
              "EventCallback<string, PanelHierarchy, EventCallback, int>");
}

}  // namespace
}  // namespace gk
