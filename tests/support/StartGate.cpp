#include "tests/support/StartGate.h"

namespace psdtest {

void StartGate::ArriveAndWait() {
    std::unique_lock lock(mutex_);
    if (--missing_ <= 0) {
        // The count is changed and tested only under the lock, and a waiter
        // tests it before it sleeps: the opening cannot pass unseen.
        opened_.notify_all();
        return;
    }
    opened_.wait(lock, [this] { return missing_ <= 0; });
}

}  // namespace psdtest
