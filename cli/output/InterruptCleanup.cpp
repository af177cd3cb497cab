#include "cli/output/InterruptCleanup.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <string>

#include "cli/platform/FileSafety.h"

namespace psd30 {
namespace {

constexpr int kSlots = 256;  // files being written at once (the PNG pipeline holds several), and directories
constexpr std::size_t kPathBytes = 4096;

enum SlotState : int { kFree, kFilling, kFile, kDirectory };

struct Slot {
    std::atomic<int> state{kFree};
    std::atomic<unsigned> order{0};
    char path[kPathBytes];
};

// Static storage: the handler may run at any moment, including during exit.
Slot slots[kSlots];
std::atomic<unsigned> nextOrder{1};
std::atomic<bool> installed{false};

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots' states");

void RemoveEntries(int kind) {
    // Newest first, so that inner directories go before the ones holding them.
    unsigned bound = ~0u;
    for (;;) {
        int newest = -1;
        unsigned newestOrder = 0;
        for (int i = 0; i < kSlots; ++i) {
            const unsigned order = slots[i].order.load();
            if (slots[i].state.load() == kind && order < bound && order >= newestOrder) {
                newest = i;
                newestOrder = order;
            }
        }
        if (newest < 0) return;
        if (kind == kFile) {
            RemoveFileFromHandler(slots[newest].path);
        } else {
            RemoveDirectoryFromHandler(slots[newest].path);
        }
        bound = newestOrder;
    }
}

extern "C" void OnInterrupt(int signal) {
    RemoveEntries(kFile);
    RemoveEntries(kDirectory);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

void InstallInterruptCleanup() {
    if (installed.exchange(true)) return;
    InstallInterruptHandler(OnInterrupt);
}

InterruptCleanup::InterruptCleanup(const std::filesystem::path& path, Kind kind) {
    const std::string text = path.string();
    if (text.size() >= kPathBytes) return;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
        std::memcpy(slots[i].path, text.c_str(), text.size() + 1);
        slots[i].order.store(nextOrder.fetch_add(1));
        slots[i].state.store(kind == Kind::File ? kFile : kDirectory);
        slot_ = i;
        return;
    }
}

void InterruptCleanup::Release() {
    if (slot_ < 0) return;
    slots[slot_].state.store(kFree);
    slot_ = -1;
}

}  // namespace psd30
