#include "objects/AllocateObject.h"

#include <new>

namespace {

// Runs the handler; false when it threw, which ends the retries.
bool RunFailureHandler(std::new_handler handler) noexcept {
    try {
        handler();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

void* AllocateObject(std::uint32_t size, IKroMemory* memory) noexcept {
    for (;;) {
        if (void* block = memory->Allocate(size)) {
            return block;
        }
        // Read afresh on every round: the handler may have removed or replaced itself.
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr || !RunFailureHandler(handler)) {
            return nullptr;
        }
    }
}
