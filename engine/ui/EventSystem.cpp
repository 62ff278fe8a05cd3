#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/core/World.h"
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
    if (std::find(canvases_.begin(), canvases_.end(), r) == canvases_.end()) canvases_.push_back(r);
}
void UISystem::Remove(Canvas* c) {
    std::erase(canvases_, Ref<Canvas>(c));
}
void UISystem::Add(EventSystem* e) {
    Ref<EventSystem> r(e);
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

std::vector<Graphic*> UISystem::GraphicsInDrawOrder() const {
    std::vector<Canvas*> roots;
    for (const auto& r : canvases_) {
        Canvas* c = r.Get();
        if (c && c->isActiveAndEnabled() && c->isRootCanvas()) roots.push_back(c);
    }
    std::sort(roots.begin(), roots.end(), [](Canvas* a, Canvas* b) {
        bool ao = a->renderMode == Canvas::RenderMode::ScreenSpaceOverlay;
        bool bo = b->renderMode == Canvas::RenderMode::ScreenSpaceOverlay;
        if (ao != bo) return bo;  // overlay canvases draw over camera ones
        if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
        return a->GetInstanceID() < b->GetInstanceID();
    });
    std::vector<Graphic*> out;
    auto walk = [&](auto& self, Transform* t) -> void {
        GameObject* go = t->gameObject();
        if (!go->activeInHierarchy()) return;
        for (Graphic* g : go->GetComponents<Graphic>()) {
            if (g->enabled()) out.push_back(g);
        }
        for (Transform* child : t->children()) self(self, child);
    };
    for (Canvas* c : roots) walk(walk, c->transform());
    return out;
}

std::vector<BaseRaycaster*> UISystem::Raycasters() const {
    std::vector<BaseRaycaster*> out;
    for (const auto& r : raycasters_) {
        if (BaseRaycaster* p = r.Get(); p && p->isActiveAndEnabled()) out.push_back(p);
    }
    return out;
}

void UISystem::OnInput() {
    std::erase_if(canvases_, [](const auto& r) { return !r; });
    std::erase_if(eventSystems_, [](const auto& r) { return !r; });
    std::erase_if(raycasters_, [](const auto& r) { return !r; });
    EventSystem* es = currentEventSystem();
    if (!es) return;
    auto* module = es->GetComponent<StandaloneInputModule>();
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
    pointers_.clear();
}

Graphic* EventSystem::RaycastUI(const Vector2& screenPoint) const {
    UISystem* s = FindUI();
    if (!s) return nullptr;
    std::vector<Graphic*> graphics = s->GraphicsInDrawOrder();
    for (auto it = graphics.rbegin(); it != graphics.rend(); ++it) {
        Graphic* g = *it;
        if (g->raycastTarget && g->HitTest(screenPoint)) return g;
    }
    return nullptr;
}

RaycastResult EventSystem::RaycastAll(const Vector2& screenPoint) const {
    RaycastResult best;
    if (Graphic* g = RaycastUI(screenPoint)) {
        best.gameObject = Ref<GameObject>(g->gameObject());
        best.screenPosition = screenPoint;
        return best;
    }
    UISystem* s = FindUI();
    if (!s) return best;
    for (BaseRaycaster* r : s->Raycasters()) {
        RaycastResult hit;
        if (r->Raycast(screenPoint, hit) && hit.isValid() &&
            (!best.isValid() || hit.distance < best.distance))
            best = hit;
    }
    return best;
}

bool EventSystem::IsPointerOverGameObject(int32_t pointerId) const {
    Vector2 at;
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
    Ref<EventSystem> self(this);
    const auto& touches = Input::touches();
    if (!touches.empty()) {
        std::vector<Touch> snapshot = touches;
        for (const Touch& t : snapshot) {
            if (!self) return;
            PointerEventData& data = pointers_[t.fingerId];
            data.pointerId = t.fingerId;
            bool released = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
            ProcessPointer(data, t.position, t.phase == TouchPhase::Began, released, true);
            if (released && self) pointers_.erase(t.fingerId);
        }
        return;
    }
    PointerEventData& mouse = pointers_[-1];
    mouse.pointerId = -1;
    Vector3 m = Input::mousePosition();
    ProcessPointer(mouse, {m.x, m.y}, Input::GetMouseButtonDown(0), Input::GetMouseButtonUp(0),
                   false);
    Vector2 scroll = Input::mouseScrollDelta();
    if (self && scroll.sqrMagnitude() > 0) {
        PointerEventData& data = pointers_[-1];
        data.scrollDelta = scroll;
        ExecuteEvents::ExecuteHierarchy(data.pointerEnter.Get(), EventTriggerType::Scroll, data);
    }
}

void EventSystem::ProcessPointer(PointerEventData& data, const Vector2& position, bool pressed,
                                 bool released, bool isTouch) {
    data.delta = pressed ? Vector2::zero : position - data.position;
    data.position = position;
    data.used = false;
    data.pointerCurrentRaycast = RaycastAll(position);
    GameObject* current = data.pointerCurrentRaycast.gameObject.Get();

    if (pressed) {
        if (isTouch) HandleEnterExit(data, current);
        Press(data, current);
    }
    if (released) {
        Release(data, current);
        if (isTouch) {
            HandleEnterExit(data, nullptr);
            return;
        }
    }
    if (!isTouch || !released) HandleEnterExit(data, current);
    if (!released) Drag(data);
}

void EventSystem::Press(PointerEventData& data, GameObject* current) {
    data.eligibleForClick = true;
    data.delta = Vector2::zero;
    data.dragging = false;
    data.pressPosition = data.position;
    data.pointerPressRaycast = data.pointerCurrentRaycast;
    GameObject* pressed =
        ExecuteEvents::ExecuteHierarchy(current, EventTriggerType::PointerDown, data);
    if (!pressed) pressed = ExecuteEvents::GetEventHandler(current, EventTriggerType::PointerClick);
    float now = Time::unscaledTime();
    if (pressed && data.lastPress == Ref<GameObject>(pressed) && now - data.clickTime < 0.3f) {
        ++data.clickCount;
    } else {
        data.clickCount = 1;
    }
    data.clickTime = now;
    data.pointerPress = Ref<GameObject>(pressed);
    data.rawPointerPress = Ref<GameObject>(current);
    data.pointerDrag =
        Ref<GameObject>(ExecuteEvents::GetEventHandler(current, EventTriggerType::Drag));
    if (GameObject* drag = data.pointerDrag.Get())
        ExecuteEvents::Execute(drag, EventTriggerType::InitializePotentialDrag, data);
}

void EventSystem::Release(PointerEventData& data, GameObject* current) {
    GameObject* pressed = data.pointerPress.Get();
    if (pressed) ExecuteEvents::Execute(pressed, EventTriggerType::PointerUp, data);
    GameObject* clickHandler =
        ExecuteEvents::GetEventHandler(current, EventTriggerType::PointerClick);
    pressed = data.pointerPress.Get();  // the up handler may have destroyed it
    if (pressed && pressed == clickHandler && data.eligibleForClick) {
        ExecuteEvents::Execute(pressed, EventTriggerType::PointerClick, data);
    } else if (data.dragging && data.pointerDrag) {
        ExecuteEvents::ExecuteHierarchy(current, EventTriggerType::Drop, data);
    }
    if (data.dragging) {
        if (GameObject* drag = data.pointerDrag.Get())
            ExecuteEvents::Execute(drag, EventTriggerType::EndDrag, data);
    }
    data.lastPress = data.pointerPress;
    data.eligibleForClick = false;
    data.pointerPress.Reset();
    data.rawPointerPress.Reset();
    data.pointerDrag.Reset();
    data.dragging = false;
}

void EventSystem::Drag(PointerEventData& data) {
    GameObject* drag = data.pointerDrag.Get();
    if (!drag) return;  // set by a press, cleared by its release
    if (!data.dragging) {
        float threshold = static_cast<float>(pixelDragThreshold);
        if ((data.position - data.pressPosition).sqrMagnitude() < threshold * threshold) return;
        ExecuteEvents::Execute(drag, EventTriggerType::BeginDrag, data);
        data.dragging = true;
        // A drag that starts elsewhere ends the press: no click will follow.
        GameObject* pressed = data.pointerPress.Get();
        if (pressed && pressed != drag) {
            ExecuteEvents::Execute(pressed, EventTriggerType::PointerUp, data);
            data.eligibleForClick = false;
            data.pointerPress.Reset();
            data.rawPointerPress.Reset();
        }
    }
    if (data.delta.sqrMagnitude() > 0) {
        if (GameObject* d = data.pointerDrag.Get())
            ExecuteEvents::Execute(d, EventTriggerType::Drag, data);
    }
}

void EventSystem::HandleEnterExit(PointerEventData& data, GameObject* entered) {
    GameObject* old = data.pointerEnter.Get();
    if (old == entered && (entered || data.hovered.empty())) return;
    if (!entered || !old) {
        // Leaving everything (or the old object is gone): every hovered object gets its exit.
        std::vector<Ref<GameObject>> hovered;
        hovered.swap(data.hovered);
        for (auto it = hovered.rbegin(); it != hovered.rend(); ++it) {
            if (GameObject* h = it->Get())
                ExecuteEvents::Execute(h, EventTriggerType::PointerExit, data);
        }
        data.pointerEnter.Reset();
        if (!entered) return;
    }
    // The deepest common ancestor keeps its hover.
    Transform* common = nullptr;
    if (old) {
        for (Transform* a = old->transform(); a && !common; a = a->parent()) {
            for (Transform* b = entered->transform(); b; b = b->parent()) {
                if (a == b) {
                    common = a;
                    break;
                }
            }
        }
        for (Transform* t = old->transform(); t && t != common; t = t->parent()) {
            ExecuteEvents::Execute(t->gameObject(), EventTriggerType::PointerExit, data);
            std::erase(data.hovered, Ref<GameObject>(t->gameObject()));
        }
    }
    data.pointerEnter = Ref<GameObject>(entered);
    std::vector<Ref<GameObject>> chain;
    for (Transform* t = entered->transform(); t && t != common; t = t->parent())
        chain.emplace_back(t->gameObject());
    for (auto& r : chain) {
        if (GameObject* g = r.Get()) {
            ExecuteEvents::Execute(g, EventTriggerType::PointerEnter, data);
            data.hovered.push_back(r);
        }
    }
}

}  // namespace engine
