// Control blocks (pooled) and the object base that binds to them.
#include "engine/core/Object.h"

namespace engine {

thread_local const CloneMap* CloneMap::current_ = nullptr;

namespace {
// Unused blocks, linked through their object pointer. Handles stay on the main thread, so the
// pool needs no lock; it is capped so a burst does not keep its memory for ever.
struct BlockPool {
    ControlBlock* head = nullptr;
    size_t size = 0;
    ~BlockPool() {
        while (head) {
            ControlBlock* next = reinterpret_cast<ControlBlock*>(head->object);
            delete head;
            head = next;
        }
    }
};
thread_local BlockPool g_blocks;
constexpr size_t kMaxPooledBlocks = 16384;
}  // namespace

ControlBlock* ControlBlock::New() {
    ControlBlock* cb = g_blocks.head;
    if (cb) {
        g_blocks.head = reinterpret_cast<ControlBlock*>(cb->object);
        --g_blocks.size;
        *cb = ControlBlock();
    } else {
        cb = new ControlBlock();
    }
    cb->refs = 1;  // the object's own reference
    return cb;
}

void ControlBlock::Recycle(ControlBlock* cb) noexcept {
    if (g_blocks.size >= kMaxPooledBlocks) {
        delete cb;
        return;
    }
    cb->object = reinterpret_cast<Object*>(g_blocks.head);
    g_blocks.head = cb;
    ++g_blocks.size;
}

Object::~Object() {
    if (cb_) {
        cb_->object = nullptr;
        cb_->destroyed = true;
        cb_->Release();
    }
}

void Object::BindControlBlock(ControlBlock* cb) {
    cb_ = cb;
    cb_->object = this;
}

void Object::MarkDestroyed() noexcept {
    if (cb_) cb_->destroyed = true;
}

}  // namespace engine
