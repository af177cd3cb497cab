#include "cli/output/InterruptCleanup.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "cli/platform/FileSafety.h"

namespace psd30 {
namespace {

constexpr int kSlots = 256;  // files being written at once (the PNG pipeline holds several), and directories
constexpr std::size_t kPathBytes = 4096;
// How long the handler waits for the steps under way (a file's creation takes
// microseconds; a stalled disk must not keep the tool from ending).
constexpr int kSectionWaitMilliseconds = 2000;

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
std::atomic<bool> interrupted{false};
std::atomic<int> sectionsOpen{0};

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots' states");
static_assert(std::atomic<bool>::is_always_lock_free, "the handler sets the interrupted flag");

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

// Sections open on other threads end within microseconds; none opens after this.
void AwaitOpenSections() {
    interrupted.store(true);
    for (int waited = 0; sectionsOpen.load() != 0 && waited < kSectionWaitMilliseconds; ++waited) {
        PauseFromHandler();
    }
}

extern "C" void OnInterrupt(int signal) {
    // The interrupted code may be about to read errno: unlink and rmdir must not change it under it.
    const int savedErrno = errno;
    AwaitOpenSections();
    RemoveEntries(kFile);
    RemoveEntries(kDirectory);
    std::signal(signal, SIG_DFL);
    std::raise(signal);  // held off until the handler returns; then it ends the tool as the signal would have
    errno = savedErrno;
}

}  // namespace

void InstallInterruptCleanup() {
    if (installed.exchange(true)) return;
    InstallInterruptHandler(OnInterrupt);
}

bool InterruptCleanup::Mark(const std::string& path, Kind kind) {
    Release();
    if (path.size() >= kPathBytes) return false;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].order.store(nextOrder.fetch_add(1));
        slots[i].state.store(kind == Kind::File ? kFile : kDirectory);
        slot_ = i;
        return true;
    }
    return false;
}

void InterruptCleanup::Release() {
    if (slot_ < 0) return;
    slots[slot_].state.store(kFree);
    slot_ = -1;
}

CleanupSection::CleanupSection() {
    HoldOffInterrupts();
    sectionsOpen.fetch_add(1);
    interrupted_ = interrupted.load();
}

CleanupSection::~CleanupSection() {
    sectionsOpen.fetch_sub(1);
    ResumeInterrupts();
}

}  // namespace psd30
