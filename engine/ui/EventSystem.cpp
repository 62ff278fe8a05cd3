/*
 * Finds what lies under each pointer and turns mouse and touch state into hover, press, click,
 * drag, drop and scroll events. UISystem keeps handles to the enabled canvases, ray casters and
 * event systems, and its OnInput() drives the current EventSystem. Process() then runs
 * ProcessPointer() per pointer, which ray casts and calls Press(), Release(), HandleEnterExit()
 * and Drag() as needed. State lasting between frames lives in a PointerEventData per pointer id,
 * with -1 for the mouse. Handlers can destroy objects, including the event system itself, so
 * handles are read again after events are sent.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/core/World.h"
#include "engine/core/detail/ComponentCast.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UISystem.h"

namespace engine {

namespace {
UISystem* FindUI() {
    World* w = World::Current();
    return w ? w->FindSystem<UISystem>() : nullptr;
}
}  // namespace

// ---------------------------------------------------------------- ray casters

void BaseRaycaster::OnEnable() {
    World::Get().GetSystem<UISystem>().Add(this);
}

void BaseRaycaster::OnDisable() {
    if (UISystem* s = FindUI()) s->Remove(this);
}

// ---------------------------------------------------------------- UI system

void UISystem::Add(Canvas* c) {
    Ref<Canvas> r(c);
    // Adding a canvas that is already listed changes nothing, so its graphics are not walked
    // twice.
    if (std::find(canvases_.begin(), canvases_.end(), r) == canvases_.end()) canvases_.push_back(r);
}
void UISystem::Remove(Canvas* c) {
    std::erase(canvases_, Ref<Canvas>(c));
}
void UISystem::Add(EventSystem* e) {
    Ref<EventSystem> r(e);
    // Removing first moves a re-enabled system to the end of the list, where currentEventSystem()
    // starts looking.
    std::erase(eventSystems_, r);
    eventSystems_.push_back(r);  // the latest enabled becomes current
}
void UISystem::Remove(EventSystem* e) {
    std::erase(eventSystems_, Ref<EventSystem>(e));
}
void UISystem::Add(BaseRaycaster* r) {
    Ref<BaseRaycaster> ref(r);
    if (std::find(raycasters_.begin(), raycasters_.end(), ref) == raycasters_.end())
        raycasters_.push_back(ref);
}
void UISystem::Remove(BaseRaycaster* r) {
    std::erase(raycasters_, Ref<BaseRaycaster>(r));
}

EventSystem* UISystem::currentEventSystem() const {
    for (auto it = eventSystems_.rbegin(); it != eventSystems_.rend(); ++it) {
        if (EventSystem* e = it->Get(); e && e->isActiveAndEnabled()) return e;
    }
    return nullptr;
}

template <typename Fn>
void UISystem::ForEachGraphic(Fn&& fn) const {
    // Pointer dispatch runs this every frame: reuse one list and walk the tree in place.
    std::vector<Canvas*> roots;
    // The scratch list is taken into a local while in use, so a nested walk started by fn cannot
    // disturb this one. The swap at the end returns the storage.
    roots.swap(rootScratch_);
    roots.clear();
    for (const auto& r : canvases_) {
        Canvas* c = r.Get();
        // Nested canvases are left out because their graphics are reached through the root's tree.
        if (c && c->isActiveAndEnabled() && c->isRootCanvas()) roots.push_back(c);
    }
    std::sort(roots.begin(), roots.end(), [](Canvas* a, Canvas* b) {
        bool ao = a->renderMode == Canvas::RenderMode::ScreenSpaceOverlay;
        bool bo = b->renderMode == Canvas::RenderMode::ScreenSpaceOverlay;
        if (ao != bo) return bo;  // overlay canvases draw over camera ones
        if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
        // The sort is not stable, so the instance id settles ties and keeps the order the same
        // from frame to frame.
        return a->GetInstanceID() < b->GetInstanceID();
    });
    auto walk = [&](auto& self, Transform* t) -> void {
        GameObject* go = t->gameObject();
        // An inactive object cuts off its whole subtree.
        if (!go->activeInHierarchy()) return;
        for (const auto& comp : go->components()) {
            auto* g = detail::ComponentCast<Graphic>(comp.get());
            if (g && g->enabled()) fn(g);
        }
        // Children come after their parent's own graphics, and later siblings after earlier ones,
        // which gives back-to-front order.
        for (Transform* child : t->children()) self(self, child);
    };
    for (Canvas* c : roots) walk(walk, c->transform());
    roots.swap(rootScratch_);
}

std::vector<Graphic*> UISystem::GraphicsInDrawOrder() const {
    std::vector<Graphic*> out;
    ForEachGraphic([&](Graphic* g) { out.push_back(g); });
    return out;
}

Graphic* UISystem::TopGraphicAt(const Vector2& screenPoint) const {
    Graphic* top = nullptr;
    ForEachGraphic([&](Graphic* g) {
        // Graphics arrive back to front, so the last hit is the topmost one.
        if (g->raycastTarget && g->HitTest(screenPoint)) top = g;
    });
    return top;
}

std::vector<BaseRaycaster*> UISystem::Raycasters() const {
    std::vector<BaseRaycaster*> out;
    for (const auto& r : raycasters_) {
        if (BaseRaycaster* p = r.Get(); p && p->isActiveAndEnabled()) out.push_back(p);
    }
    return out;
}

void UISystem::OnInput() {
    // Handles to destroyed objects are dropped here before any dispatch. The lookups still test
    // each handle, as objects can die later in the frame.
    std::erase_if(canvases_, [](const auto& r) { return !r; });
    std::erase_if(eventSystems_, [](const auto& r) { return !r; });
    std::erase_if(raycasters_, [](const auto& r) { return !r; });
    EventSystem* es = currentEventSystem();
    if (!es) return;
    auto* module = es->GetComponent<StandaloneInputModule>();
    // Without an enabled StandaloneInputModule on the same object, no pointer events are sent.
    if (module && module->isActiveAndEnabled()) es->Process();
}

// ---------------------------------------------------------------- event system

EventSystem* EventSystem::current() {
    UISystem* s = FindUI();
    return s ? s->currentEventSystem() : nullptr;
}

void EventSystem::OnEnable() {
    World::Get().GetSystem<UISystem>().Add(this);
}

void EventSystem::OnDisable() {
    if (UISystem* s = FindUI()) s->Remove(this);
    // Mid-dispatch the pointer being handled is out of the table: drop the rest when it ends.
    if (processing_) {
        clearPending_ = true;
    } else {
        pointers_.clear();
    }
}

Graphic* EventSystem::RaycastUI(const Vector2& screenPoint) const {
    UISystem* s = FindUI();
    return s ? s->TopGraphicAt(screenPoint) : nullptr;
}

RaycastResult EventSystem::RaycastAll(const Vector2& screenPoint) const {
    RaycastResult best;
    // A UI graphic wins over any ray caster's hit, whatever the distance; the casters are asked
    // only when no graphic is hit.
    if (Graphic* g = RaycastUI(screenPoint)) {
        best.gameObject = Ref<GameObject>(g->gameObject());
        best.screenPosition = screenPoint;
        return best;
    }
    UISystem* s = FindUI();
    if (!s) return best;
    const auto& casters = s->raycasterList();
    for (size_t i = 0; i < casters.size(); ++i) {
        BaseRaycaster* r = casters[i].Get();
        if (!r || !r->isActiveAndEnabled()) continue;
        RaycastResult hit;
        // The strict comparison keeps the earlier caster's hit when distances are equal.
        if (r->Raycast(screenPoint, hit) && hit.isValid() &&
            (!best.isValid() || hit.distance < best.distance))
            best = hit;
    }
    return best;
}

bool EventSystem::IsPointerOverGameObject(int32_t pointerId) const {
    Vector2 at;
    // Negative ids mean the mouse, others a finger. The answer covers UI graphics alone, not hits
    // from ray casters.
    if (pointerId < 0) {
        Vector3 m = Input::mousePosition();
        at = {m.x, m.y};
    } else {
        const auto& touches = Input::touches();
        auto it = std::find_if(touches.begin(), touches.end(),
                               [&](const Touch& t) { return t.fingerId == pointerId; });
        if (it == touches.end()) return false;
        at = it->position;
    }
    return RaycastUI(at) != nullptr;
}

void EventSystem::SetSelectedGameObject(GameObject* selected) {
    if (selected_.Get() == selected) return;
    BaseEventData data;
    if (GameObject* old = selected_.Get())
        ExecuteEvents::Execute(old, EventTriggerType::Deselect, data);
    selected_ = Ref<GameObject>(selected);
    data.selectedObject = selected_;
    if (selected) ExecuteEvents::Execute(selected, EventTriggerType::Select, data);
}

void EventSystem::Process() {
    // Handlers may disable or destroy this event system: each pointer's state is taken out of the
    // table while its events run and put back only if the system is still running.
    Ref<EventSystem> self(this);
    processing_ = true;
    const auto& touches = Input::touches();
    if (!touches.empty()) {
        // Works on a copy, so the loop does not depend on Input's own list while handlers run.
        touchScratch_.assign(touches.begin(), touches.end());
        for (const Touch& t : touchScratch_) {
            // A finger seen for the first time gets a fresh entry here. The entry left behind is
            // moved-from until the state is put back below.
            PointerEventData data = std::move(pointers_[t.fingerId]);
            data.pointerId = t.fingerId;
            bool released = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
            ProcessPointer(self, data, t.position, t.phase == TouchPhase::Began, released, true);
            // Once this object is destroyed no member may be touched, not even processing_.
            if (!self) return;
            // A handler disabled this system: the table has been cleared, and the remaining
            // touches are skipped.
            if (!Keep()) break;
            if (released) {
                // A finger's state ends with its release, so a later touch with the same id starts
                // without old press or hover data.
                pointers_.erase(t.fingerId);
            } else {
                pointers_[t.fingerId] = std::move(data);
            }
        }
        processing_ = false;
        // While there are touches, the mouse is not processed.
        return;
    }
    PointerEventData mouse = std::move(pointers_[-1]);
    mouse.pointerId = -1;
    Vector3 m = Input::mousePosition();
    ProcessPointer(self, mouse, {m.x, m.y}, Input::GetMouseButtonDown(0),
                   Input::GetMouseButtonUp(0), false);
    Vector2 scroll = Input::mouseScrollDelta();
    // Scroll follows the hover update, so it goes to the object now under the mouse.
    if (self && scroll.sqrMagnitude() > 0) {
        mouse.scrollDelta = scroll;
        ExecuteEvents::ExecuteHierarchy(mouse.pointerEnter.Get(), EventTriggerType::Scroll, mouse);
    }
    if (!self) return;
    if (Keep()) pointers_[-1] = std::move(mouse);
    processing_ = false;
}

bool EventSystem::Keep() {
    // Completes the clearing that OnDisable() put off during dispatch. False tells the caller not
    // to store the pointer state it holds, which would bring back a cleared entry.
    if (!clearPending_) return true;
    clearPending_ = false;
    pointers_.clear();
    return false;
}

void EventSystem::ProcessPointer(const Ref<EventSystem>& self, PointerEventData& data,
                                 const Vector2& position, bool pressed, bool released,
                                 bool isTouch) {
    // A press starts with no delta; otherwise a new finger would report a jump from its default
    // position.
    data.delta = pressed ? Vector2::zero : position - data.position;
    data.position = position;
    data.used = false;
    data.pointerCurrentRaycast = RaycastAll(position);
    GameObject* current = data.pointerCurrentRaycast.gameObject.Get();

    if (pressed) {
        // A finger has no hover before it lands, so enter is sent ahead of down. For the mouse,
        // hover is updated after press and release.
        if (isTouch) HandleEnterExit(data, current);
        if (!self) return;
        Press(data, current);
        if (!self) return;
        // The press handlers may have moved, switched off or destroyed what is under it.
        current = data.pointerCurrentRaycast.gameObject.Get();
    }
    if (released) {
        Release(data, current);
        if (!self) return;
        current = data.pointerCurrentRaycast.gameObject.Get();
        if (isTouch) {
            // The finger has left the screen, so what it hovered gets its exit after up and click.
            HandleEnterExit(data, nullptr);
            return;
        }
    }
    if (!isTouch || !released) HandleEnterExit(data, current);
    // Hover handlers may have destroyed this object, so self is tested before pixelDragThreshold
    // is read.
    if (!released && self) Drag(data, pixelDragThreshold);
}

void EventSystem::Press(PointerEventData& data, GameObject* current) {
    data.eligibleForClick = true;
    data.delta = Vector2::zero;
    data.dragging = false;
    data.pressPosition = data.position;
    data.pointerPressRaycast = data.pointerCurrentRaycast;
    // The down handlers may destroy what was under the pointer, or themselves.
    Ref<GameObject> downHandler(
        ExecuteEvents::GetEventHandler(current, EventTriggerType::PointerDown));
    if (GameObject* h = downHandler.Get())
        ExecuteEvents::Execute(h, EventTriggerType::PointerDown, data);
    current = data.pointerCurrentRaycast.gameObject.Get();
    GameObject* pressed = downHandler.Get();
    // With no PointerDown handler, the click handler counts as the pressed object, so a control
    // that handles just clicks can still be clicked.
    if (downHandler.IsEmpty())
        pressed = ExecuteEvents::GetEventHandler(current, EventTriggerType::PointerClick);
    float now = Time::unscaledTime();
    // Clicks are counted from press to press on the same object. Presses at 10.0 and 10.2 seconds
    // give a count of 2; a next one at 10.6 starts again at 1.
    if (pressed && data.lastPress == Ref<GameObject>(pressed) && now - data.clickTime < 0.3f) {
        ++data.clickCount;
    } else {
        data.clickCount = 1;
    }
    data.clickTime = now;
    data.pointerPress = Ref<GameObject>(pressed);
    data.rawPointerPress = Ref<GameObject>(current);
    // The drag target is looked up separately and may differ from the pressed object, as with a
    // button inside a draggable list. Drag() relies on that difference to cancel the click.
    data.pointerDrag =
        Ref<GameObject>(ExecuteEvents::GetEventHandler(current, EventTriggerType::Drag));
    if (GameObject* drag = data.pointerDrag.Get())
        ExecuteEvents::Execute(drag, EventTriggerType::InitializePotentialDrag, data);
}

void EventSystem::Release(PointerEventData& data, GameObject* current) {
    GameObject* pressed = data.pointerPress.Get();
    if (pressed) {
        ExecuteEvents::Execute(pressed, EventTriggerType::PointerUp, data);
        // The up handlers may have destroyed either object.
        current = data.pointerCurrentRaycast.gameObject.Get();
    }
    // A click needs the release to resolve to the object that was pressed. Pressing a button and
    // letting go elsewhere sends it PointerUp but no click.
    GameObject* clickHandler =
        ExecuteEvents::GetEventHandler(current, EventTriggerType::PointerClick);
    pressed = data.pointerPress.Get();
    if (pressed && pressed == clickHandler && data.eligibleForClick) {
        ExecuteEvents::Execute(pressed, EventTriggerType::PointerClick, data);
    } else if (data.dragging && data.pointerDrag) {
        // Drop goes to what is under the pointer, before the dragged object gets EndDrag.
        ExecuteEvents::ExecuteHierarchy(current, EventTriggerType::Drop, data);
    }
    if (data.dragging) {
        if (GameObject* drag = data.pointerDrag.Get())
            ExecuteEvents::Execute(drag, EventTriggerType::EndDrag, data);
    }
    // Kept for click counting at the next press. If a drag cancelled the press, pointerPress is
    // already empty, so that count starts over.
    data.lastPress = data.pointerPress;
    data.eligibleForClick = false;
    data.pointerPress.Reset();
    data.rawPointerPress.Reset();
    data.pointerDrag.Reset();
    data.dragging = false;
}

void EventSystem::Drag(PointerEventData& data, int32_t dragThreshold) {
    GameObject* drag = data.pointerDrag.Get();
    if (!drag) return;  // set by a press, cleared by its release
    if (!data.dragging) {
        float threshold = static_cast<float>(dragThreshold);
        // Compares squared lengths to avoid a square root. With a threshold of 10, a move of (6,
        // 8) gives 100, which is not below 100, so the drag begins.
        if ((data.position - data.pressPosition).sqrMagnitude() < threshold * threshold) return;
        ExecuteEvents::Execute(drag, EventTriggerType::BeginDrag, data);
        data.dragging = true;
        // A drag that starts elsewhere ends the press: no click will follow.
        GameObject* pressed = data.pointerPress.Get();
        // When the same object handles press and drag, the press stays alive, and a release over
        // it still clicks.
        if (pressed && pressed != drag) {
            ExecuteEvents::Execute(pressed, EventTriggerType::PointerUp, data);
            data.eligibleForClick = false;
            data.pointerPress.Reset();
            data.rawPointerPress.Reset();
        }
    }
    // Drag is sent on frames where the pointer moved, including the one that began the drag. The
    // target is read again because a handler above may have destroyed it.
    if (data.delta.sqrMagnitude() > 0) {
        if (GameObject* d = data.pointerDrag.Get())
            ExecuteEvents::Execute(d, EventTriggerType::Drag, data);
    }
}

void EventSystem::HandleEnterExit(PointerEventData& data, GameObject* enteredObject) {
    GameObject* old = data.pointerEnter.Get();
    // No object now and none before can still leave work to do: if the hovered object was
    // destroyed, its ancestors remain in data.hovered and need their exits.
    if (old == enteredObject && (enteredObject || data.hovered.empty())) return;
    // Exit handlers may destroy or deactivate anything: hold the new object by handle.
    Ref<GameObject> entered(enteredObject);
    if (!enteredObject || !old) {
        // Leaving everything (or the old object is gone): every hovered object gets its exit.
        std::vector<Ref<GameObject>> hovered = std::move(hoverScratch_);
        hovered.clear();
        // data.hovered is emptied before any handler runs, so the exits work through a private
        // list.
        hovered.swap(data.hovered);
        for (auto it = hovered.rbegin(); it != hovered.rend(); ++it) {
            if (GameObject* h = it->Get())
                ExecuteEvents::Execute(h, EventTriggerType::PointerExit, data);
        }
        hovered.clear();
        hoverScratch_ = std::move(hovered);
        data.pointerEnter.Reset();
        if (!entered) return;
        old = nullptr;
    }
    // The deepest common ancestor keeps its hover.
    Ref<Transform> common;
    if (old) {
        std::vector<Ref<GameObject>> leaving = std::move(hoverScratch_);
        leaving.clear();
        // Climbs from the old object until an ancestor is shared with the new one, collecting what
        // is left behind. Moving from A to B inside one panel, A exits and B enters, while the
        // panel gets neither event. The list is complete before any exit is sent, since handlers
        // may change the tree.
        for (Transform* a = old->transform(); a && common.IsEmpty(); a = a->parent()) {
            for (Transform* b = entered->transform(); b; b = b->parent()) {
                if (a == b) {
                    common = Ref<Transform>(a);
                    break;
                }
            }
            if (common.IsEmpty()) leaving.emplace_back(a->gameObject());
        }
        for (const Ref<GameObject>& r : leaving) {
            if (GameObject* g = r.Get())
                ExecuteEvents::Execute(g, EventTriggerType::PointerExit, data);
            // Removed even if the object is gone, so no dead handle stays in the hover list.
            std::erase(data.hovered, r);
        }
        leaving.clear();
        hoverScratch_ = std::move(leaving);
    }
    GameObject* now = entered.Get();
    // An exit handler destroyed the new object. Clearing pointerEnter lets the next update start
    // from nothing.
    if (!now) {
        data.pointerEnter.Reset();
        return;
    }
    data.pointerEnter = entered;
    std::vector<Ref<GameObject>> chain = std::move(chainScratch_);
    chain.clear();
    Transform* stop = common.Get();
    // The chain stops below the shared ancestor, which is still hovered; with none, it runs up to
    // the root. It is gathered before any enter handler can alter the tree.
    for (Transform* t = now->transform(); t && t != stop; t = t->parent())
        chain.emplace_back(t->gameObject());
    for (auto& r : chain) {
        if (GameObject* g = r.Get()) {
            ExecuteEvents::Execute(g, EventTriggerType::PointerEnter, data);
            // An object joins the hover list when it is sent PointerEnter, so later exits go to
            // objects that were entered.
            data.hovered.push_back(r);
        }
    }
    chain.clear();
    chainScratch_ = std::move(chain);
}

}  // namespace engine
